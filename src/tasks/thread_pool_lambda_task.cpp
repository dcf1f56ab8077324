#include "tasks/thread_pool_lambda_task.h"

#include "tasks/task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::tasks {
namespace {

/// Hears once how the callable ended: with a null pointer when it returned.
using Done = std::function<bool(std::exception_ptr)>;

class ThreadPoolLambdaTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    ThreadPoolLambdaTask(vek::ITracer* tracer, std::function<void()> callable, Done done)
        : m_tracer(tracer), m_done(std::move(done)), m_callable(std::move(callable)) {
        VEK_TRACE_INFO(m_tracer) << Name() << "ThreadPoolLambdaTask";
    }

    ~ThreadPoolLambdaTask() override { VEK_TRACE_INFO(m_tracer) << Name() << "~ThreadPoolLambdaTask"; }

    bool Run() override {
        std::exception_ptr failure;
        try {
            VEK_TRACE_INFO(m_tracer) << Name() << "Run {";
            m_callable();
            VEK_TRACE_INFO(m_tracer) << Name() << "Run }";
        } catch (...) {
            VEK_TRACE_ERROR(m_tracer) << Name() << "Func failed";
            failure = std::current_exception();
        }
        // Outside the handler, so that this thread keeps no hold on the exception once it has handed it on.
        return m_done(std::move(failure));
    }

private:
    /// What a tracer of the task's own would put in front of its records, written into each record that is kept: a
    /// task runs for every hop of every request, and such a tracer would cost each one two allocations.
    vek::InstanceName Name() const noexcept { return {this}; }

    const vek::objptr_t<vek::ITracer> m_tracer;
    const Done m_done;
    const std::function<void()> m_callable;
};

void AddTask(vek::ITracer* tracer, vek::IThreadPool* pool, std::function<void()> callable, Done done) {
    const auto job = vek::MakeObject<ThreadPoolLambdaTask>(tracer, std::move(callable), std::move(done));
    VEK_CHECK_RESULT(pool->AddTask(job.get(), nullptr));
}

}  // namespace

pplx::task<bool> RunOnThreadPool(vek::ITracer* tracer, vek::IThreadPool* pool, const TaskScheduler& scheduler,
                                 std::function<void()> callable) {
    try {
        const pplx::task_completion_event<bool> done;
        pplx::task<bool> task(done, scheduler);
        AddTask(tracer, pool, std::move(callable), [done](std::exception_ptr failure) {
            return failure ? done.set_exception(std::move(failure)) : done.set(true);
        });
        return task;
    } catch (...) {
        return TaskFromResultCode<bool>(vek::ManageException(tracer), scheduler);
    }
}

bool RunOnThreadPoolStep::await_suspend(std::coroutine_handle<> caller) {
    try {
        AddTask(m_tracer, m_pool, std::move(m_callable), [this, caller](std::exception_ptr failure) {
            m_failure = std::move(failure);
            // The step may be gone as soon as it is resumed.
            Resume(m_scheduler, caller);
            return true;
        });
        return true;
    } catch (...) {
        m_failure = std::make_exception_ptr(vek::ResultCodeException(vek::ManageException(m_tracer)));
        return false;
    }
}

void RunOnThreadPoolStep::await_resume() const {
    if (m_failure)
        std::rethrow_exception(m_failure);
}

}  // namespace wirehub::tasks
