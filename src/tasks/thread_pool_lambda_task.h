#pragma once

#include <vek/pplx.h>
#include <vek/thread_pool.h>

#include "tasks/scheduler.h"

namespace wirehub::tasks {

/// Runs `callable` on a thread of the host's pool. The task, whose continuations run on `scheduler`, gives true once it
/// has run, or fails with what it threw. When the pool refuses, it never runs and the task fails with the pool's
/// result.
pplx::task<bool> RunOnThreadPool(vek::ITracer* tracer, vek::IThreadPool* pool, const TaskScheduler& scheduler,
                                 std::function<void()> callable);

}  // namespace wirehub::tasks
