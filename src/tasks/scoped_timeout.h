#pragma once

#include <vek/cancellation.h>

#include "tasks/deadline.h"
#include "tasks/scheduler.h"
#include "tasks/timeout_queue.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::tasks {

/// Cancels a source when its scope lasts longer than the time-out; the work that listens to the source then ends by
/// itself. Without a time-out it costs nothing. Made and destroyed on the scheduler's thread.
class ScopedTimeout {
public:
    /// `predicate`, when given, is asked when the time has run out; false lets the work go on.
    /// The tracer must outlive the scope.
    ScopedTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::TracerRef tracer, TimeoutMs timeout,
                  std::function<bool()> predicate = {});
    ScopedTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::ITracer* tracer, TimeoutMs timeout,
                  std::function<bool()> predicate = {})
        : ScopedTimeout(scheduler, source, vek::TracerRef(tracer), timeout, std::move(predicate)) {}
    ScopedTimeout(const ScopedTimeout&) = delete;
    ScopedTimeout& operator=(const ScopedTimeout&) = delete;
    ~ScopedTimeout();

    /// Counts from now. It only reads the clock, so a transfer may call it before every piece.
    void Restart();

    /// Stops counting until the next Restart.
    void Pause() noexcept;

private:
    /// It waits in the queue until the time it was queued for, and there looks at its deadline, which may have moved.
    struct State final : TimeoutQueue::Entry {
        State(TimeoutQueue& queue, const vek::CancellationSource& source, vek::TracerRef tracer,
              std::uint64_t milliseconds, std::function<bool()> predicate);
        State(const State&) = delete;
        State& operator=(const State&) = delete;
        /// Leaves the queue, also when the scope's making failed after it was queued.
        ~State() { queue.Remove(*this); }

        void OnDue(Clock::time_point due) override;
        void Fire() const;

        TimeoutQueue& queue;
        const vek::CancellationSource source;
        const vek::TracerRef tracer;
        const std::uint64_t milliseconds;
        const std::function<bool()> predicate;
        std::optional<Clock::time_point> deadline;
    };

    std::optional<State> m_state;
};

}  // namespace wirehub::tasks
