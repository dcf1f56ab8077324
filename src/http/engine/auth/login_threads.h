#pragma once

#include <vek/cancellation.h>
#include <vek/service_locator.h>
#include <vek/thread_pool.h>

#include "tasks/async.h"
#include "tasks/scheduler.h"

namespace wirehub::http::engine {

/// Threads of the host for the steps of a login, which block while they ask the KDC and so must stay off the client's
/// thread. A client that never logs in has none. Used on the scheduler's thread.
class LoginThreads {
public:
    LoginThreads(vek::ITracer* tracer, tasks::Scheduler& scheduler) noexcept
        : m_tracer(tracer), m_scheduler(scheduler) {}

    /// Cancelling `token` ends the wait and leaves `step` running, so it must own whatever it uses.
    tasks::Async<> Run(vek::IServiceLocator* locator, std::function<void()> step, vek::CancellationToken token);

    /// Once the requests are cancelled. Waits for the steps that they have left running.
    void Shutdown();

private:
    vek::ITracer* const m_tracer;
    tasks::Scheduler& m_scheduler;
    vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::http::engine
