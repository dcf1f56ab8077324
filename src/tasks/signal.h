#pragma once

#include <vek/cancellation.h>

#include "tasks/async.h"
#include "tasks/held_post.h"
#include "tasks/scheduler.h"

namespace wirehub::tasks {

/// Wakes one waiting step from a handler on the same thread. Copies share their state and hold nothing else, so a
/// handler may keep one long after the step has given up.
class Signal {
public:
    /// Resumes the waiting step before it returns. With nobody waiting, the next wait ends at once.
    void Set() const;

    /// Sets it on the thread of `scheduler`, from any thread. It cannot fail: its room is the signal's own, and a call
    /// while an earlier one is on its way adds nothing to it.
    void SetOn(const Scheduler& scheduler) const noexcept;

    /// Throws kOperationCancelled as soon as `token` is cancelled.
    Async<> Wait(const Scheduler& scheduler, const vek::CancellationToken& token) const;

private:
    struct State final : SharedHeldWork<State> {
        void Arrive() noexcept;

        std::coroutine_handle<> waiting;
        bool set = false;
    };

    struct Suspension;

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace wirehub::tasks
