#pragma once

#include <vek/cancellation.h>

#include "tasks/async.h"
#include "tasks/scheduler.h"

namespace wirehub::tasks {

/// Wakes one waiting step from a handler on the same thread. Copies share their state and hold nothing else, so a
/// handler may keep one long after the step has given up.
class Signal {
public:
    /// Resumes the waiting step before it returns. With nobody waiting, the next wait ends at once.
    void Set() const;

    /// Throws kOperationCancelled as soon as `token` is cancelled.
    Async<> Wait(const Scheduler& scheduler, const vek::CancellationToken& token) const;

private:
    struct State {
        std::coroutine_handle<> waiting;
        bool set = false;
    };

    struct Suspension;

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace wirehub::tasks
