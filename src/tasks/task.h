#pragma once

#include <vek/cancellation.h>
#include <vek/pplx.h>

#include <memory>

#include "tasks/async.h"
#include "tasks/scheduler.h"
#include "tasks/work_queue.h"
#include "vek/error/exception.h"

namespace wirehub::tasks {

/// A task that has failed with `result`.
template <class T>
pplx::task<T> TaskFromResultCode(vek::result_t result, const TaskScheduler& scheduler,
                                 vek::SourceLocation where = vek::SourceLocation::current()) {
    return pplx::task_from_exception<T>(vek::ResultCodeException(result, {}, where), scheduler);
}

/// Resumes a step on a scheduler's thread, from any thread. On a Scheduler's thread it cannot fail: when there is no
/// memory for the resumption, this object is given in its place. So it must live until the step has resumed, as an
/// awaiter does. Another kind of scheduler throws what it throws.
class Resumption : HeldWork {
public:
    /// `scheduler` is a copy: the step may end on the other thread, and take the caller's scheduler with it, before
    /// the call returns.
    void Resume(TaskScheduler scheduler,  // NOLINT(performance-unnecessary-value-param): see above
                std::coroutine_handle<> step) {
        m_step = step;
        try {
            scheduler->schedule(ResumeStep, step.address());
        } catch (...) {
            // Once given, this may be gone: the step may resume at once.
            if (!GiveHeld(scheduler, *this))
                throw;
        }
    }

private:
    static void ResumeStep(void* step) { std::coroutine_handle<>::from_address(step).resume(); }

    void Run() noexcept override { m_step.resume(); }
    // As work that never runs: the step stays where it is.
    void Drop() noexcept override {}

    std::coroutine_handle<> m_step;
};

/// `co_await ResumeOn(scheduler)` goes on behind the work that is queued there. Only a Detached coroutine may use it to
/// change threads.
class ResumeOn : public std::suspend_always, Resumption {
public:
    explicit ResumeOn(const TaskScheduler& scheduler) noexcept : m_scheduler(scheduler) {}

    void await_suspend(std::coroutine_handle<> caller) {
        // The copy outlives the call even when the other thread has already finished the coroutine.
        Resume(m_scheduler, caller);
    }

private:
    const TaskScheduler& m_scheduler;
};

namespace detail {

/// Resumes a step on its scheduler once it is both fired, the first time, and armed, from any thread. A task that was
/// given up keeps this and no more: not the scheduler, whose thread may be gone by its end, but an object that keeps
/// the module loaded until then. The step is resumed only after its awaiter has armed this, as the last thing it does
/// while the step suspends: a firing on another thread, or at once from an already cancelled token, would otherwise let
/// the step resume and end, and its awaiter go, while the awaiter still registers. Until then the step is suspended and
/// so its awaiter alive, which lends its room to the resumption.
class Wakeup final : public vek::Implements<vek::IObject> {
public:
    Wakeup(TaskScheduler scheduler, std::coroutine_handle<> step, Resumption& room) noexcept
        : m_scheduler(std::move(scheduler)), m_step(step), m_room(room) {}

    void Fire() noexcept {
        if (!m_fired.exchange(true))
            Settle();
    }

    /// Once, when the awaiter no longer touches itself; the step may resume before this returns.
    void Arm() noexcept { Settle(); }

    /// In place of Arm, when the step did not suspend: it never resumes from here, and the scheduler goes at once.
    void Disarm() noexcept { m_scheduler = {}; }

private:
    void Settle() noexcept {
        if (m_unsettled.fetch_sub(1) != 1)
            return;
        try {
            m_room.Resume(std::exchange(m_scheduler, {}), m_step);
        } catch (...) {
            // Only a scheduler of another kind fails, and the step stays where it is.
        }
    }

    TaskScheduler m_scheduler;
    const std::coroutine_handle<> m_step;
    Resumption& m_room;
    std::atomic<bool> m_fired = false;
    /// The first firing and the arming.
    std::atomic<int> m_unsettled = 2;
};

}  // namespace detail

/// Continues `task` with `continuation`, a function of the ended task that must not throw, in a way that pplx runs
/// whatever memory is left then. As it runs a continuation, pplx makes a std::function of it, and wraps one that
/// returns nothing in a further one: so the continuation moves to the heap here, and pplx holds a plain pointer to it.
/// Only the call may fail for want of memory.
template <class T, class Continuation>
void ThenSurely(const pplx::task<T>& task, Continuation continuation, const TaskScheduler& scheduler) {
    auto held = std::make_unique<Continuation>(std::move(continuation));
    task.then(
        [pointer = held.get()](const pplx::task<T>& ended) noexcept {
            const std::unique_ptr<Continuation> owned(pointer);
            (*owned)(ended);
            return true;
        },
        scheduler);
    // pplx holds it now.
    static_cast<void>(held.release());
}

/// `co_await Await(task, scheduler)` gives the value of a pplx task or throws its failure; `scheduler` is the one on
/// which the awaiting step runs. Cancelling `token` ends the wait with kOperationCancelled and leaves the task running.
template <class T>
class Await : Resumption {
public:
    Await(pplx::task<T> task, const TaskScheduler& scheduler, vek::CancellationToken token = {}) noexcept
        : m_task(std::move(task)), m_scheduler(scheduler), m_token(std::move(token)) {}

    bool await_ready() const { return m_task.is_done(); }

    void await_suspend(std::coroutine_handle<> caller) {
        m_wakeup = vek::MakeObject<detail::Wakeup>(m_scheduler, caller, static_cast<Resumption&>(*this));
        // Held here, since this awaiter may be gone once the wake-up is armed.
        const vek::objptr_t<detail::Wakeup> wakeup = m_wakeup;
        try {
            ThenSurely(
                m_task, [wakeup](const pplx::task<T>&) { wakeup->Fire(); }, pplx::get_ambient_scheduler());
            m_cancellation.emplace(m_token, [this] { m_wakeup->Fire(); });
        } catch (...) {
            // The step goes on at once with the failure, and a later firing must not resume it again.
            m_cancellation.reset();
            wakeup->Disarm();
            throw;
        }
        wakeup->Arm();
    }

    T await_resume() {
        m_cancellation.reset();
        if (!m_task.is_done() || m_task.wait() == pplx::canceled)
            throw vek::ResultCodeException(vek::kOperationCancelled);
        return m_task.get();
    }

private:
    const pplx::task<T> m_task;
    const TaskScheduler& m_scheduler;
    const vek::CancellationToken m_token;
    vek::objptr_t<detail::Wakeup> m_wakeup;
    std::optional<vek::CancellationCallback> m_cancellation;
};

namespace detail {

template <class T>
Detached RunToEvent(TaskScheduler scheduler, Async<T> step, pplx::task_completion_event<T> done) {
    try {
        co_await ResumeOn(scheduler);
        // The step is moved so that what it holds is gone before anybody learns of its end.
        if constexpr (std::is_void_v<T>) {
            co_await Async<T>(std::move(step));
            done.set();
        } else {
            T value = co_await Async<T>(std::move(step));
            done.set(std::move(value));
        }
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

}  // namespace detail

/// Runs a step on the scheduler's thread, from any thread, and gives its outcome as a task of that scheduler.
/// The step runs later, so it takes its parameters by value.
template <class T>
pplx::task<T> Spawn(const TaskScheduler& scheduler, Async<T> step) {
    const pplx::task_completion_event<T> done;
    pplx::task<T> task(done, scheduler);
    detail::RunToEvent(scheduler, std::move(step), done);
    return task;
}

}  // namespace wirehub::tasks
