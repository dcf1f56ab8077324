#pragma once

#include <vek/implements.h>
#include <vek/tracer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace pplx {
struct scheduler_interface;
}

namespace wirehub::tasks {

class HeldWork;
class TimeoutQueue;

/// What pplx takes as the options of a task: `task.then(continuation, scheduler)`.
using TaskScheduler = std::shared_ptr<pplx::scheduler_interface>;

/// The way to the one thread of an IoContextThreadPool. What is given to it runs there, one piece at a time and in the
/// order given. It may outlive the thread; work given to it then never runs. Safe from any thread.
class Scheduler final : public vek::Implements<vek::IObject> {
public:
    explicit Scheduler(vek::ITracer* tracer);
    ~Scheduler() override;

    const TaskScheduler& GetScheduler() const noexcept { return m_adapter; }
    boost::asio::io_context& GetIoContext() const noexcept;

    /// For the thread's time-outs.
    TimeoutQueue& GetTimeouts() const noexcept;
    std::thread::id GetThreadId() const noexcept { return m_threadId; }
    bool IsCurrentThread() const noexcept { return GetThreadId() == std::this_thread::get_id(); }

    void Post(std::function<void()> work) const;
    /// As Post, but it cannot fail.
    void Give(HeldWork& work) const noexcept;

    /// For the pool's thread. While it says that it looks for work, what is posted waits for it to run
    /// `RunHandedOver`; otherwise a post also wakes it through the I/O context.
    void SetLooking(bool looking) const noexcept;

    /// For the pool's thread: runs what has been posted since it last looked, in order, and says how many.
    std::size_t RunHandedOver() const;

private:
    friend class IoContextThreadPool;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const TaskScheduler m_adapter;
    std::atomic<std::thread::id> m_threadId;
};

/// Gives `work` to the thread of a Scheduler's TaskScheduler; false for any other kind, which is left alone.
bool GiveHeld(const TaskScheduler& scheduler, HeldWork& work) noexcept;

}  // namespace wirehub::tasks
