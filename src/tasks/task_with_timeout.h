#pragma once

#include "tasks/scoped_timeout.h"
#include "tasks/task.h"

namespace wirehub::tasks {
namespace detail {

template <class T>
Async<T> AwaitWithTimeout(vek::objptr_t<Scheduler> scheduler, vek::CancellationSource source,
                          vek::objptr_t<vek::ITracer> tracer, pplx::task<T> task, TimeoutMs timeout,
                          std::function<bool()> predicate) {
    const ScopedTimeout limit(*scheduler, source, tracer.get(), timeout, std::move(predicate));
    co_return co_await Await(task, scheduler->GetScheduler());
}

}  // namespace detail

/// A task with the outcome of `task`, which runs under a ScopedTimeout. For any thread.
template <class T>
pplx::task<T> CreateTaskWithTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::ITracer* tracer,
                                    pplx::task<T> task, TimeoutMs timeout, std::function<bool()> predicate = {}) {
    if (!timeout)
        return task;
    return Spawn(scheduler.GetScheduler(),
                 detail::AwaitWithTimeout<T>(&scheduler, source, tracer, task, timeout, std::move(predicate)));
}

}  // namespace wirehub::tasks
