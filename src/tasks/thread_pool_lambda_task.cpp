#include "tasks/thread_pool_lambda_task.h"

#include "tasks/task.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::tasks {
namespace {

class ThreadPoolLambdaTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    ThreadPoolLambdaTask(vek::ITracer* tracer, std::function<void()> callable, pplx::task_completion_event<bool> done)
        : m_tracer(vek::MakePrefixedTracer(tracer, vek::MakeInstanceTracerName({}, this))),
          m_done(std::move(done)),
          m_callable(std::move(callable)) {
        VEK_TRACE_INFO(m_tracer) << "ThreadPoolLambdaTask";
    }

    ~ThreadPoolLambdaTask() override { VEK_TRACE_INFO(m_tracer) << "~ThreadPoolLambdaTask"; }

    bool Run() override {
        try {
            VEK_TRACE_INFO(m_tracer) << "Run {";
            m_callable();
            VEK_TRACE_INFO(m_tracer) << "Run }";
            return m_done.set(true);
        } catch (...) {
            VEK_TRACE_ERROR(m_tracer) << "Func failed";
            return m_done.set_exception(std::current_exception());
        }
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const pplx::task_completion_event<bool> m_done;
    const std::function<void()> m_callable;
};

}  // namespace

pplx::task<bool> RunOnThreadPool(vek::ITracer* tracer, vek::IThreadPool* pool, const TaskScheduler& scheduler,
                                 std::function<void()> callable) {
    try {
        const pplx::task_completion_event<bool> done;
        pplx::task<bool> task(done, scheduler);
        const auto job = vek::MakeObject<ThreadPoolLambdaTask>(tracer, std::move(callable), done);
        VEK_CHECK_RESULT(pool->AddTask(job.get(), nullptr));
        return task;
    } catch (...) {
        return TaskFromResultCode<bool>(vek::ManageException(tracer), scheduler);
    }
}

}  // namespace wirehub::tasks
