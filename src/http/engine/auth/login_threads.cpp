/*
 * Moves a blocking step onto a pool of at most four threads, made by the first Run, and awaits its
 * end on the scheduler; Shutdown takes the pool out and shuts it down.
 */
#include "http/engine/auth/login_threads.h"

#include "tasks/host_thread_pool.h"
#include "tasks/task.h"
#include "tasks/thread_pool_lambda_task.h"
#include "vek/error/check.h"

namespace wirehub::http::engine {

tasks::Async<> LoginThreads::Run(vek::IServiceLocator* locator, std::function<void()> step,
                                 vek::CancellationToken token) {
    constexpr std::uint32_t kMaxThreads = 4;

    VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
    if (!m_pool)
        m_pool = tasks::CreateThreadPoolFromLocator(locator, nullptr, kMaxThreads);
    const tasks::TaskScheduler& scheduler = m_scheduler.GetScheduler();
    const pplx::task<bool> done =
        tasks::RunOnThreadPool(m_tracer, m_pool.get(), scheduler, [step = std::move(step), token] {
            // The step may have queued behind others, so the token is tested again: one cancelled
            // meanwhile never begins.
            VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
            step();
        });
    co_await tasks::Await(done, scheduler, token);
}

void LoginThreads::Shutdown() {
    // The move leaves m_pool null, so a second call does nothing.
    if (const vek::objptr_t<vek::IThreadPool> pool = std::move(m_pool))
        pool->Shutdown();
}

}  // namespace wirehub::http::engine
