/*
 * Builds coroutine waits on Asio's steady_timer. Delay starts a timer, suspends on it through
 * TimerWait, and lets the token decide whether the wait was cancelled. The watchdog is a loop over
 * Delay that ends at the first failed result. The two functions that return tasks spawn these
 * coroutines on the scheduler.
 */
#include "tasks/timer.h"

#include "tasks/asio.h"
#include "tasks/deadline.h"
#include "tasks/held_post.h"
#include "tasks/task.h"
#include "vek/trace/trace.h"

// After tasks/asio.h.
#include <boost/asio/steady_timer.hpp>

namespace wirehub::tasks {
namespace {

// Lives in the frame of the suspended coroutine, so the handler can store the outcome through
// `this` before it resumes the caller. The outcome is returned, not thrown.
struct TimerWait : std::suspend_always {
    explicit TimerWait(boost::asio::steady_timer& waitedFor) noexcept : timer(waitedFor) {}

    void await_suspend(std::coroutine_handle<> caller) {
        timer.async_wait([this, caller](const boost::system::error_code& outcome) {
            error = outcome;
            caller.resume();
        });
    }

    boost::system::error_code await_resume() const noexcept { return error; }

    boost::asio::steady_timer& timer;
    boost::system::error_code error;
};

Async<vek::result_t> RunWatchdog(vek::objptr_t<vek::ITracer> tracer, vek::objptr_t<Scheduler> scheduler,
                                 std::uint64_t periodMs, std::function<void()> callback, vek::CancellationToken token) {
    // The address of the frame's own callback serves only to tell watchdogs apart in the trace.
    const void* const identity = &callback;
    VEK_TRACE_DEBUG(tracer) << "watchdog timer " << identity << " created  with period " << periodMs << "ms";
    for (;;) {
        // Each period starts after the callback has returned: with 1000 ms and a callback that
        // takes 200 ms, calls begin about 1200 ms apart.
        const vek::result_t result = co_await Delay(scheduler, periodMs, token);
        if (vek::Failed(result)) {
            VEK_TRACE_INFO(tracer) << "watchdog timer " << identity << " stopped " << vek::GetResultCodeText(result);
            co_return result;
        }
        VEK_TRACE_DEBUG(tracer) << "watchdog timer " << identity << " fired ";
        callback();
    }
}

}  // namespace

Async<vek::result_t> Delay(vek::objptr_t<Scheduler> scheduler, std::uint64_t milliseconds,
                           vek::CancellationToken token) {
    const auto timer =
        std::make_shared<boost::asio::steady_timer>(scheduler->GetIoContext(), MakeDeadline(milliseconds));
    // The lambda shares ownership of the timer, so it does not depend on this frame. `cancel` must
    // be declared before `cancellation`, whose callback refers to it and is destroyed first.
    const HeldPost cancel([timer] { timer->cancel(); });
    const vek::CancellationCallback cancellation(token, [&] { cancel.GiveTo(*scheduler); });
    const boost::system::error_code error = co_await TimerWait(*timer);
    // Asked before `error`, so a cancelled token wins even when the time ran out as well.
    if (token.IsCancellationRequested())
        co_return vek::kOperationCancelled;
    co_return error ? vek::kUnspecifiedError : vek::kOk;
}

pplx::task<vek::result_t> MakeTimerTask(Scheduler& scheduler, const vek::CancellationToken& token,
                                        std::uint64_t milliseconds) {
    // Delay takes its token by value, so the coroutine keeps a copy once the caller's reference
    // has ended.
    return Spawn(scheduler.GetScheduler(), Delay(&scheduler, milliseconds, token));
}

pplx::task<vek::result_t> CreateWatchdogTimer(vek::ITracer* tracer, Scheduler& scheduler, std::uint64_t periodMs,
                                              std::function<void()> callback, const vek::CancellationToken& token) {
    return Spawn(scheduler.GetScheduler(), RunWatchdog(tracer, &scheduler, periodMs, std::move(callback), token));
}

}  // namespace wirehub::tasks
