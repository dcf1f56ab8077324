#pragma once

#include <wirehub/dns_client.h>

#include "http/common/recent_answers.h"
#include "tasks/async.h"
#include "tasks/scheduler.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http::engine {

/// The system's resolver for the requests of one client, used on the scheduler's thread.
class SystemDnsResolver {
public:
    SystemDnsResolver(vek::ITracer* tracer, tasks::Scheduler& scheduler);
    SystemDnsResolver(const SystemDnsResolver&) = delete;
    SystemDnsResolver& operator=(const SystemDnsResolver&) = delete;
    ~SystemDnsResolver();

    /// The addresses in the system's order. Fails with `failure`, or with kOperationCancelled as soon as the token is
    /// cancelled, though the system's lookup runs on.
    tasks::Async<AddressList> ResolveAsync(vek::string_view_t host, vek::result_t failure,
                                           const vek::CancellationToken& token);

private:
    tasks::Async<AddressList> AskSystem(vek::string_view_t host, vek::result_t failure,
                                        const vek::CancellationToken& token);

    const vek::objptr_t<vek::ITracer> m_prefixedTracer;
    /// The same tracer: each resolution traces records at levels that are mostly off.
    const vek::TracerRef m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    RecentAnswers m_answers;
};

}  // namespace wirehub::http::engine
