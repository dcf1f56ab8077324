/*
 * Runs revocation checks on a thread of its own and offers them both with a callback and as a
 * task. Both overloads go through AsyncCertRevokeFacadeImpl::Check, which settles the simple cases
 * at once and otherwise starts a CertRevokeRequest. The callback form attaches a Delivery to the
 * task, while the task form turns a failed outcome into an exception. The implementation is held
 * by a shared pointer so that its destruction, which waits for running checks, can be moved off
 * its own thread.
 */
#include "revocation_check/engine/async_cert_revoke_facade.h"

#include "crypto/trace.h"
#include "revocation_check/engine/cert_revoke_request.h"
#include "revocation_check/release_elsewhere.h"
#include "tasks/io_context_thread_pool.h"
#include "tasks/task.h"
#include "vek/datetime/date_time.h"
#include "vek/error/guard.h"
#include "vek/sync/async_operation_handle.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

using CertRevokeOperation = vek::AsyncOperationHandle;

// Zero and the single methods stay as they are, and anything else becomes kCheckAll: kCheckOcsp
// together with kCheckCrl also brings in stapling. Only the callback overload widens; the task
// overload passes its policy on unchanged.
CheckPolicy WidenPolicy(CheckPolicy policy) noexcept {
    return policy == 0 || policy == kCheckOcsp || policy == kCheckOcspStapling || policy == kCheckCrl ? policy
                                                                                                      : kCheckAll;
}

/// The continuation that ends a check for a caller with a callback. It needs nothing of the facade.
struct Delivery {
    void operator()(const pplx::task<Outcome>& check) const noexcept {
        Outcome outcome;
        // get() rethrows what the task threw. The guard turns that into a failed outcome, so the
        // caller still hears of it through CheckFailed.
        if (const vek::result_t result = vek::Guard(tracer, [&] { outcome = check.get(); }); vek::Failed(result))
            outcome = {result};
        // Guarded separately, so that a callback that throws cannot keep the operation from being
        // marked as ended. The mark comes last, when the callback is over.
        vek::Guard(tracer, [&] { Call(outcome); });
        operation->SetEnded();
    }

    void Call(const Outcome& outcome) const {
        if (vek::Failed(outcome.result)) {
            VEK_TRACE_INFO(tracer) << "<- CheckFailed " << MakeHttpResultFormatter(outcome.result) << '{';
            callback->CheckFailed(outcome.result);
            VEK_TRACE_INFO(tracer) << "<- CheckFailed " << MakeHttpResultFormatter(outcome.result) << '}';
        } else {
            VEK_TRACE_INFO(tracer) << "<- CertificateChecked " << OcspStatusToText(outcome.status) << '{';
            callback->CertificateChecked(outcome.status);
            VEK_TRACE_INFO(tracer) << "<- CertificateChecked " << OcspStatusToText(outcome.status) << '}';
        }
    }

    vek::objptr_t<vek::ITracer> tracer;
    vek::objptr_t<ICertificatesRevocationCheckerCallback> callback;
    vek::objptr_t<CertRevokeOperation> operation;
};

// A task of a bare status has no room for a result code, so a failure travels as the task's
// exception.
CertRevokeStatus StatusOrThrow(Outcome outcome) {
    VEK_CHECK_RESULT(outcome.result);
    return outcome.status;
}

}  // namespace

/// The thread, the HTTP client and the running checks. Never destroyed on that thread.
class AsyncCertRevokeFacadeImpl {
public:
    // The client is built last because Thread() reads m_pool, which must exist by then.
    explicit AsyncCertRevokeFacadeImpl(const vek::ServiceLocatorHolder& host)
        : m_locator(host.Locator()),
          m_tracer(vek::MakePrefixedTracer(host.Tracer(), "certrevoke")),
          m_cache(RequireCache(host.Locator())),
          m_pool(tasks::CreateIoContextThreadPool(host.Locator(), "certrev")),
          m_client(vek::MakeObject<http::engine::HttpClient>(host.Locator(), Thread(),
                                                             http::engine::HttpTransportConfig())) {
        VEK_TRACE_INFO(m_tracer) << "AsyncCertRevokeFacadeImpl " << this;
    }

    ~AsyncCertRevokeFacadeImpl() {
        VEK_TRACE_INFO(m_tracer) << "~AsyncCertRevokeFacadeImpl {" << this;
        // Runs while the client and the pool are still alive, as the requests need them to come to
        // an end.
        const RunningChecks::Checks remaining = m_registry.TakeAll();
        if (!remaining.empty())
            VEK_TRACE_WARNING(m_tracer) << "Remaining cert revoke requests " << remaining.size();
        for (const auto& request : remaining) {
            VEK_TRACE_WARNING(m_tracer) << "Waiting for " << request.get();
            request->Cancel();
            // Blocks until the request has ended. On the pool's own thread this would wait for
            // work that only the blocked thread can do.
            request->Wait();
        }
        VEK_TRACE_INFO(m_tracer) << "~AsyncCertRevokeFacadeImpl }";
    }

    pplx::task<Outcome> Check(const CheckRequest& request, const std::optional<ProxySettings>* proxySettings,
                              const vek::CancellationToken& token, vek::ITracer* tracer) {
        tracer = tracer ? tracer : Tracer();
        // Comes before the test for an empty chain, so a cancelled check of an empty chain gives
        // kOperationCancelled, not Good.
        if (token.IsCancellationRequested())
            return pplx::task_from_result(Outcome{vek::kOperationCancelled}, Scheduler());
        if (request.chain.empty()) {
            VEK_TRACE_INFO(tracer) << "Certificate chain is empty";
            return pplx::task_from_result(Outcome{.status = CertRevokeStatus::kGood}, Scheduler());
        }
        try {
            // Lends the request this object's own members; the destructor waits for the requests
            // still registered before those members go.
            const EngineServices services{m_locator.get(), m_cache.get(), Thread(), *m_client, m_registry};
            // A null pointer and an empty optional both reach the request as no proxy settings.
            return vek::MakeObject<CertRevokeRequest>(services, tracer, request,
                                                      proxySettings ? *proxySettings : std::nullopt, token)
                ->Start();
        } catch (...) {
            // A request that cannot be built or started becomes a finished task with a failed
            // outcome, so callers handle it like any other failed check.
            return pplx::task_from_result(Outcome{vek::ManageException(tracer)}, Scheduler());
        }
    }

    vek::ITracer* Tracer() const noexcept { return m_tracer.get(); }
    tasks::Scheduler& Thread() const noexcept { return m_pool->GetScheduler(); }
    const tasks::TaskScheduler& Scheduler() const noexcept { return Thread().GetScheduler(); }

private:
    // Declared first and therefore released last, after the client and the pool.
    const crypto::CryptoSslLoader::Reference m_crypto;
    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ICertRevokeCache> m_cache;
    // Stands before the pool and the client, so it outlives both when the members are destroyed.
    RunningChecks m_registry;
    /// As it goes, the thread delivers the outcomes that are still queued.
    const vek::objptr_t<tasks::IoContextThreadPool> m_pool;
    // Destroyed before the pool, whose scheduler it was given.
    const vek::objptr_t<http::engine::HttpClient> m_client;
};

// m_host has to be declared before m_impl, which is built from it.
AsyncCertRevokeFacade::AsyncCertRevokeFacade(vek::IServiceLocator* locator)
    : m_host(locator), m_impl(std::make_shared<AsyncCertRevokeFacadeImpl>(m_host)) {
    VEK_TRACE_DEBUG(m_host.Tracer()) << "AsyncCertRevokeFacade " << this;
}

AsyncCertRevokeFacade::~AsyncCertRevokeFacade() {
    VEK_TRACE_DEBUG(m_host.Tracer()) << "~AsyncCertRevokeFacade " << this << '{';
    // When the last release comes from a callback, this is the checks' own thread, and destroying
    // the implementation here would make it wait for itself. On other threads the reset below
    // destroys it and blocks until the remaining checks have ended.
    if (m_impl->Thread().IsCurrentThread())
        ReleaseElsewhere(m_host.Locator(), std::move(m_impl));
    m_impl.reset();
    VEK_TRACE_DEBUG(m_host.Tracer()) << "~AsyncCertRevokeFacade " << this << '}';
}

vek::result_t AsyncCertRevokeFacade::CheckCertificatesRevocation(const RevocationRequestSettings* settings,
                                                                 vek::string_view_t url, DerChain chain,
                                                                 vek::bytes_view_t staple, CheckPolicy policy,
                                                                 vek::datetime::DateTime time,
                                                                 ICertificatesRevocationCheckerCallback* callback,
                                                                 vek::IRequestController** operation) {
    // The callback may release the caller's reference before this returns.
    const vek::objptr_t<AsyncCertRevokeFacade> self(this);
    return vek::Guard(m_host.Tracer(), [&] {
        VEK_TRACE_INFO(m_impl->Tracer()) << "-> CheckCertificatesRevocation";
        // Refused before anything is created: the caller gets kInvalidArgument and no operation.
        // Later failures inside Check reach the callback instead.
        VEK_REQUIRE(callback, vek::kInvalidArgument);
        // One object links both sides: its token goes to the check, and Delivery marks it as
        // ended.
        auto handle = vek::MakeObject<CertRevokeOperation>();
        // The callback must come whatever memory is left.
        tasks::ThenSurely(m_impl->Check({url, chain, staple, WidenPolicy(policy), time},
                                        settings ? &settings->proxySettings : nullptr, handle->GetToken(), nullptr),
                          Delivery{m_impl->Tracer(), callback, handle}, m_impl->Scheduler());
        // The continuation is already attached, so the callback may run before the caller sees the
        // handle. detach() hands over the reference; without an out pointer the check still runs,
        // but the caller has no handle to cancel it.
        if (operation)
            *operation = handle.detach();
    });
}

pplx::task<CertRevokeStatus> AsyncCertRevokeFacade::CheckCertificatesRevocation(
    CheckPolicy policy, const std::optional<ProxySettings>* proxySettings, const vek::CancellationToken& token,
    vek::ITracer* tracer, vek::string_view_t url, DerChain chain, vek::bytes_view_t staple,
    vek::datetime::DateTime time) {
    // The conversion is scheduled on the pool's thread. The caller must observe the returned task,
    // since a failure shows only as its exception.
    return m_impl->Check({url, chain, staple, policy, time}, proxySettings, token, tracer)
        .then(StatusOrThrow, m_impl->Scheduler());
}

vek::datetime::DateTime AsyncCertRevokeFacade::GetCheckTime() const {
    return vek::datetime::GetSystemTimeAsFileTime();
}

}  // namespace wirehub::revocation
