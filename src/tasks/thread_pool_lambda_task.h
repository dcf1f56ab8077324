#pragma once

#include <vek/pplx.h>
#include <vek/thread_pool.h>

#include <coroutine>
#include <exception>

#include "tasks/task.h"

namespace wirehub::tasks {

/// Runs `callable` on a thread of the host's pool. The task, whose continuations run on `scheduler`, gives true once it
/// has run, or fails with what it threw. When the pool refuses, it never runs and the task fails with the pool's
/// result.
pplx::task<bool> RunOnThreadPool(vek::ITracer* tracer, vek::IThreadPool* pool, const TaskScheduler& scheduler,
                                 std::function<void()> callable);

/// RunOnThreadPool for a step on the scheduler's thread, with no task between: `co_await` it, and the step goes on
/// there once `callable` has run, or throws what it threw, or the pool's result when the pool refuses.
class RunOnThreadPoolStep : Resumption {
public:
    RunOnThreadPoolStep(vek::ITracer* tracer, vek::IThreadPool* pool, TaskScheduler scheduler,
                        std::function<void()> callable) noexcept
        : m_tracer(tracer), m_pool(pool), m_scheduler(std::move(scheduler)), m_callable(std::move(callable)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> caller);
    void await_resume() const;

private:
    vek::ITracer* const m_tracer;
    vek::IThreadPool* const m_pool;
    const TaskScheduler m_scheduler;
    std::function<void()> m_callable;
    std::exception_ptr m_failure;
};

}  // namespace wirehub::tasks
