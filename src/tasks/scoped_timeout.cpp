/*
 * Cancels a source once a deadline passes, using one queue entry that stays where it is while the
 * deadline moves. The constructor makes the entry and Restart queues it. The queue later calls
 * OnDue, which queues it again for a later deadline, fires, or does nothing after a Pause. Without
 * a time-out there is no entry, and Restart, Pause and the destructor return at once.
 */
#include "tasks/scoped_timeout.h"

#include "vek/trace/trace.h"

namespace wirehub::tasks {

ScopedTimeout::State::State(TimeoutQueue& queue, const vek::CancellationSource& source, vek::TracerRef tracer,
                            std::uint64_t milliseconds, std::function<bool()> predicate)
    : queue(queue), source(source), tracer(tracer), milliseconds(milliseconds), predicate(std::move(predicate)) {}

// With a time-out of 100 ms, queued at 0 and restarted at 60, this is called for 100, finds the
// deadline at 160 and queues for that. An empty deadline compares as less than `due`, so a paused
// scope fails both tests and is not queued again until Restart.
void ScopedTimeout::State::OnDue(Clock::time_point due) {
    if (deadline > due)
        queue.Add(*this, *deadline);
    else if (deadline)
        Fire();
}

void ScopedTimeout::State::Fire() const {
    const bool cancel = !predicate || predicate();
    VEK_TRACE_DEBUG(tracer) << "ppl timer fired after " << milliseconds << " ms for task " << this
                            << (!predicate ? ""
                                : cancel   ? " callback returned true"
                                           : " but callback returned false");
    // What listens to the source may end the scope, and this with it.
    if (const vek::CancellationSource cancelled = source; cancel)
        cancelled.RequestCancel();
}

ScopedTimeout::ScopedTimeout(Scheduler& scheduler, const vek::CancellationSource& source, vek::TracerRef tracer,
                             TimeoutMs timeout, std::function<bool()> predicate) {
    if (!timeout)
        return;
    m_state.emplace(scheduler.GetTimeouts(), source, tracer, *timeout, std::move(predicate));
    VEK_TRACE_INFO(tracer) << "ppl timeout task " << &*m_state << " init " << static_cast<std::int64_t>(*timeout);
    Restart();
}

void ScopedTimeout::Restart() {
    if (!m_state)
        return;
    m_state->deadline = MakeDeadline(m_state->milliseconds);
    // An entry still queued for an earlier time is left there, as OnDue will find the new
    // deadline.
    if (!TimeoutQueue::Contains(*m_state))
        m_state->queue.Add(*m_state, *m_state->deadline);
}

void ScopedTimeout::Pause() noexcept {
    if (m_state)
        m_state->deadline.reset();
}

ScopedTimeout::~ScopedTimeout() {
    if (!m_state)
        return;
    if (m_state->source.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_state->tracer) << "ppl timeout task " << &*m_state << " cancelled after "
                                        << m_state->milliseconds;
    } else {
        VEK_TRACE_INFO(m_state->tracer) << "ppl timeout task " << &*m_state << ": cancelled timer";
    }
}

}  // namespace wirehub::tasks
