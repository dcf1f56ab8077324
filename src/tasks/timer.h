#pragma once

#include <vek/cancellation.h>
#include <vek/pplx.h>

#include "tasks/async.h"
#include "tasks/scheduler.h"

namespace wirehub::tasks {

/// Gives kOk when the time has passed, kOperationCancelled as soon as `token` is cancelled, or kUnspecifiedError.
Async<vek::result_t> Delay(vek::objptr_t<Scheduler> scheduler, std::uint64_t milliseconds,
                           vek::CancellationToken token);

/// Delay as a task, for any thread.
pplx::task<vek::result_t> MakeTimerTask(Scheduler& scheduler, const vek::CancellationToken& token,
                                        std::uint64_t milliseconds);

/// Calls `callback` on the scheduler's thread after every period. The task gives the reason for the end:
/// kOperationCancelled once `token` is cancelled.
pplx::task<vek::result_t> CreateWatchdogTimer(vek::ITracer* tracer, Scheduler& scheduler, std::uint64_t periodMs,
                                              std::function<void()> callback, const vek::CancellationToken& token);

}  // namespace wirehub::tasks
