#pragma once

#include <wirehub/dns_client.h>

#include <map>

#include "tasks/async.h"
#include "tasks/deadline.h"
#include "tasks/scheduler.h"

namespace wirehub::http::engine {

/// The system's resolver for the requests of one client, used on the scheduler's thread.
///
/// A lookup goes to another thread and back, which takes longer than a small request on an idle connection. So an
/// answer serves for one second: too short for a change of address to be noticeably late.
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
    static constexpr std::chrono::seconds kAnswerLifetime{1};

    tasks::Async<AddressList> AskSystem(vek::string_view_t host, vek::result_t failure,
                                        const vek::CancellationToken& token);
    void ForgetOldAnswers();

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    std::map<vek::string_t, AddressList, std::less<>> m_answers;
    tasks::Clock::time_point m_answersExpire;
};

}  // namespace wirehub::http::engine
