/*
 * Parks one coroutine step until the signal is set. Wait stores the step's handle in the shared
 * state; Arrive sets the flag and resumes the step, if there is one.
 */
#include "tasks/signal.h"

#include "vek/error/check.h"

namespace wirehub::tasks {

struct Signal::Suspension : std::suspend_always {
    explicit Suspension(State& target) noexcept : state(target) {}
    void await_suspend(std::coroutine_handle<> caller) const noexcept { state.waiting = caller; }

    State& state;
};

void Signal::Set() const {
    m_state->Arrive();
}

void Signal::SetOn(const Scheduler& scheduler) const noexcept {
    m_state->GiveTo(m_state, scheduler);
}

void Signal::State::Arrive() noexcept {
    set = true;
    // Emptied before resuming, since the step may wait again at once and store a new handle.
    if (const std::coroutine_handle<> step = std::exchange(waiting, {}))
        step.resume();
}

Async<> Signal::Wait(const Scheduler& scheduler, const vek::CancellationToken& token) const {
    if (!m_state->set) {
        const vek::CancellationCallback cancellation(token, [&] { SetOn(scheduler); });
        co_await Suspension(*m_state);
    }
    // Cleared before the check, so that a cancelled wait uses up the signal as well.
    m_state->set = false;
    VEK_REQUIRE(!token.IsCancellationRequested(), vek::kOperationCancelled);
}

}  // namespace wirehub::tasks
