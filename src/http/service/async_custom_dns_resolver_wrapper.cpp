#include "http/service/async_custom_dns_resolver_wrapper.h"

#include <wirehub/http_result.h>

#include "tasks/host_thread_pool.h"
#include "tasks/task.h"
#include "tasks/thread_pool_lambda_task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/address_text.h"
#include "vek/object/services.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http_client {
namespace {

constexpr std::uint32_t kDefaultTimeoutMs = 10'000;

struct Outcome {
    vek::result_t result = vek::kOk;
    AddressList addresses;
};

/// One lookup in flight. Its task ends with the resolver's answer or with a cancellation, whichever comes first.
class DnsResolveOperation {
public:
    DnsResolveOperation(vek::ITracer* tracer, ICustomDnsResolver* resolver, const AsyncResolveRequest& request,
                        const vek::CancellationToken& shutdown)
        : m_tracer(tracer),
          m_resolver(resolver),
          m_host(request.host),
          m_timeoutMs(request.timeoutMs.value_or(kDefaultTimeoutMs)),
          m_byCaller(request.cancellation, [this] { Cancel(); }),
          m_byShutdown(shutdown, [this] { Cancel(); }) {}

    const pplx::task_completion_event<Outcome>& Completion() const noexcept { return m_completion; }

    void ResolveDomainName() {
        if (m_ended)
            return;
        VEK_TRACE_INFO(m_tracer) << "-> ResolveDomainName " << m_host;
        AddressList addresses;
        if (const vek::result_t result = m_resolver->ResolveDomainName(m_host, m_timeoutMs, addresses);
            vek::Failed(result)) {
            VEK_TRACE_ERROR(m_tracer) << "ResolveDomainName failed " << vek::trace::ResultCodeText{result};
            return End({kCouldntResolveHost});
        }
        VEK_TRACE_INFO(m_tracer) << "Host '" << m_host << "' resolved " << addresses;
        End({vek::kOk, std::move(addresses)});
    }

    void End(Outcome outcome) {
        if (!m_ended.exchange(true))
            m_completion.set(std::move(outcome));
    }

private:
    void Cancel() { End({vek::kOperationCancelled}); }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ICustomDnsResolver> m_resolver;
    const vek::string_t m_host;
    const std::uint32_t m_timeoutMs;
    const pplx::task_completion_event<Outcome> m_completion;
    std::atomic<bool> m_ended = false;
    const vek::CancellationCallback m_byCaller;
    const vek::CancellationCallback m_byShutdown;
};

}  // namespace

AsyncCustomDnsResolverWrapper::AsyncCustomDnsResolverWrapper(vek::IServiceLocator* locator,
                                                             ICustomDnsResolver* resolver, tasks::Scheduler* scheduler)
    : m_tracer(vek::MakePrefixedTracer(vek::objclient::GetInterface<vek::ITracer>(locator), "dnscli\tcustom")),
      m_scheduler(scheduler),
      m_resolver(resolver),
      m_pool(tasks::CreateThreadPoolFromLocator(locator)) {
    VEK_TRACE_DEBUG(m_tracer) << "AsyncCustomDnsResolverWrapper " << this << " for " << resolver;
}

AsyncCustomDnsResolverWrapper::~AsyncCustomDnsResolverWrapper() {
    VEK_TRACE_DEBUG(m_tracer) << "~AsyncCustomDnsResolverWrapper " << this << '{';
    m_cancellation.RequestCancel();
    m_pool->Shutdown();
    VEK_TRACE_DEBUG(m_tracer) << "~AsyncCustomDnsResolverWrapper " << this << '}';
}

pplx::task<AddressList> AsyncCustomDnsResolverWrapper::ResolveAsync(const AsyncResolveRequest& request) {
    VEK_TRACE_DEBUG(m_tracer) << "AsyncCustomDnsResolverWrapper " << this << "->ResolveAsync " << request.host;
    const tasks::TaskScheduler& scheduler = m_scheduler->GetScheduler();
    if (request.cancellation.IsCancellationRequested())
        return tasks::TaskFromResultCode<AddressList>(vek::kOperationCancelled, scheduler);

    const auto operation =
        std::make_shared<DnsResolveOperation>(m_tracer.get(), m_resolver.get(), request, m_cancellation.GetToken());
    // The continuation names no scheduler, so it runs even when the I/O thread has gone in the meantime.
    const pplx::task<bool> run = tasks::RunOnThreadPool(m_tracer.get(), m_pool.get(), pplx::get_ambient_scheduler(),
                                                        [operation] { operation->ResolveDomainName(); });
    tasks::ThenSurely(
        run,
        [operation](const pplx::task<bool>& ran) {
            if (const vek::result_t result = vek::Guard(vek::NullTracer(), [&] { ran.get(); }); vek::Failed(result))
                operation->End({result});
        },
        pplx::get_ambient_scheduler());
    return pplx::task<Outcome>(operation->Completion(), scheduler).then([](Outcome outcome) {
        VEK_CHECK_RESULT(outcome.result);
        return std::move(outcome.addresses);
    });
}

}  // namespace wirehub::http_client
