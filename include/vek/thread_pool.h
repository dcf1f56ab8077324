#pragma once

#include <vek/object.h>
#include <vek/request_controller.h>

namespace vek {

/// Work for a pool thread.
struct IThreadPoolTask : Interface<0xe8305a5d> {
    /// Returns whether the work was done; a pool is free to ignore that.
    virtual bool Run() = 0;
};

/// Threads of the host that run the module's tasks. Called from any thread.
struct IThreadPool : Interface<0x1f6c52a4> {
    /// Queues a task and holds it until it has run. `handle` may be null. The handle may outlive the pool; its Cancel
    /// withdraws a task that has not started, and its TimedWait answers kFalse on a time-out.
    virtual result_t AddTask(IThreadPoolTask* task, IRequestController** handle) = 0;

    /// Refuses further tasks and waits for the accepted ones. Owners call it before they release the pool.
    virtual result_t Shutdown() = 0;
};

/// Sets up and tears down per-thread state, on the pool thread concerned.
struct IThreadPoolContextFactory : Interface<0xe738da53> {
    virtual result_t CreateContext(void** context) = 0;
    virtual result_t DestroyContext(void* context) = 0;
};

/// The module only ever chooses the number of threads; the other fields are the host's to interpret.
struct ThreadPoolSettings {
    std::uint32_t minThreads = 0;
    std::uint32_t maxThreads = 1;
    std::int32_t idleTimeout = -1;
    std::uint32_t flags = 0;
    bool startOnDemand = true;
};

struct IThreadPoolFactory : Interface<0xfe5341d4> {
    /// `contextFactory` may be null.
    virtual result_t CreateThreadPool(const ThreadPoolSettings& settings, IThreadPoolContextFactory* contextFactory,
                                      IThreadPool** out) = 0;
};

/// Runs tasks on a thread of the host when their time has come. Called from any thread.
struct ITimerService : Interface<0xccd50778> {
    /// Runs `task` after every period, and holds it until it is stopped.
    virtual result_t StartPeriodicTask(IThreadPoolTask* task, std::uint32_t periodMs) = 0;

    /// Runs `task` once after the delay. The module never calls it.
    virtual result_t StartDelayedTask(IThreadPoolTask* task, std::uint32_t delayMs) = 0;

    /// Lets go of `task`, after waiting for a run on another thread to end.
    virtual result_t StopPeriodicTask(IThreadPoolTask* task) = 0;
};

}  // namespace vek
