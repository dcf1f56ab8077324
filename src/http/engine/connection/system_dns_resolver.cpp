/*
 * Resolves host names through the platform's lookup while the calling coroutine waits on a signal.
 * ResolveAsync answers an IP literal itself, then tries the remembered answers, and only then
 * awaits AskSystem. AskSystem shares a Lookup with the platform's callback, which stores the
 * answer and sets the signal. Failures leave as exceptions, so they are never remembered.
 */
#include "http/engine/connection/system_dns_resolver.h"

#include <wirehub/http_result.h>

#include "http/common/address_list.h"
#include "platform/system_lookup.h"
#include "tasks/signal.h"
#include "vek/error/check.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http::engine {
namespace {

using platform::LookUpSystemAddresses;
using platform::SystemAnswer;

// Owned jointly by the waiting coroutine and the callback, because a cancelled wait leaves while
// the lookup still has to write its answer somewhere.
struct Lookup {
    tasks::Signal done;
    SystemAnswer answer;
};

}  // namespace

SystemDnsResolver::SystemDnsResolver(vek::ITracer* tracer, tasks::Scheduler& scheduler)
    : m_prefixedTracer(vek::MakePrefixedTracer(tracer, "dnscli\tsystem")),
      m_tracer(m_prefixedTracer.get()),
      m_scheduler(&scheduler) {
    VEK_TRACE_INFO(m_tracer) << "SystemDnsResolver " << this;
}

SystemDnsResolver::~SystemDnsResolver() {
    VEK_TRACE_INFO(m_tracer) << "~SystemDnsResolver " << this;
}

tasks::Async<AddressList> SystemDnsResolver::ResolveAsync(vek::string_view_t host, vek::result_t failure,
                                                          const vek::CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << "-> ResolveAsync " << host;
    // Tested first, so a cancelled request fails even when the answer is a literal or already
    // remembered.
    if (token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "Resolve was cancelled";
        VEK_THROW(vek::kOperationCancelled);
    }
    // A literal gives a list of one address and touches neither the remembered answers nor the
    // system.
    if (const std::optional<vek::network::IpAddress> address = vek::network::ParseIpAddress(host)) {
        VEK_TRACE_DEBUG(m_tracer) << "host is ip address " << *address;
        co_return AddressList(1, *address);
    }

    std::optional<AddressList> addresses = m_answers.Find(host);
    if (!addresses) {
        // Resolutions of one host that overlap may each ask the system, since an answer is
        // remembered only once it has arrived.
        addresses = co_await AskSystem(host, failure, token);
        m_answers.Remember(host, *addresses);
    }
    VEK_TRACE_INFO(m_tracer) << "<- ResolveAsync " << host << " result: " << TraceAddressList{*addresses};
    co_return *std::move(addresses);
}

tasks::Async<AddressList> SystemDnsResolver::AskSystem(vek::string_view_t host, vek::result_t failure,
                                                       const vek::CancellationToken& token) {
    // The callback captures this and the scheduler, but not the resolver, so it may run after the
    // resolver is gone.
    const auto lookup = std::make_shared<Lookup>();
    // Nothing of the client's waits for the lookup: it answers on the client's thread, if that still runs. Handing the
    // answer over cannot fail: the signal has room of its own, and an answer that cannot be copied is a failure.
    LookUpSystemAddresses(host, [lookup, scheduler = m_scheduler](const SystemAnswer& answer) noexcept {
        // The callback is noexcept: an exception that got out of it would terminate the process.
        try {
            lookup->answer = answer;
        } catch (const std::bad_alloc&) {
            // Replaces the whole answer, so nothing half copied remains. The waiter tests failure
            // before it looks at the status.
            lookup->answer = {.failure = vek::kOutOfMemory};
        }
        // Must come after the answer is stored, since the waiter reads it as soon as it wakes.
        lookup->done.SetOn(*scheduler);
    });
    try {
        // The wait itself fails only as a cancellation: whatever result code it throws becomes
        // kOperationCancelled. The caller's `failure` is thus kept for what the lookup reports.
        co_await lookup->done.Wait(*m_scheduler, token);
    } catch (const vek::ResultCodeException&) {
        VEK_TRACE_INFO(m_tracer) << "Cancelling async resolve with system resolver";
        VEK_THROW(vek::kOperationCancelled, "resolve failed");
    }
    VEK_CHECK_RESULT(lookup->answer.failure, "resolve failed");
    // No connection could be made either, and the name may well be known.
    VEK_REQUIRE(lookup->answer.status != platform::LookupStatus::kNoDescriptors, kCouldntConnect,
                "no file descriptor is left to resolve ", host);
    // The remaining statuses speak about the name, so they get the code that the caller chose.
    if (lookup->answer.status != platform::LookupStatus::kFound) {
        VEK_TRACE_ERROR(m_tracer) << "<- ResolveAsync failed " << lookup->answer.status;
        VEK_THROW(failure, "resolve failed");
    }
    co_return AddressList(lookup->answer.addresses.begin(), lookup->answer.addresses.end());
}

}  // namespace wirehub::http::engine
