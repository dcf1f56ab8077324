#pragma once

#include <vek/implements.h>
#include <vek/thread_pool.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

#include "vek/sync/thread.h"

namespace wirehub::host {

/// Runs every task on one thread, which starts with the first.
class TimerService final : public vek::Implements<vek::ITimerService> {
public:
    ~TimerService() override { Shutdown(); }

    vek::result_t StartPeriodicTask(vek::IThreadPoolTask* task, std::uint32_t periodMs) override;
    vek::result_t StartDelayedTask(vek::IThreadPoolTask* task, std::uint32_t delayMs) override;
    vek::result_t StopPeriodicTask(vek::IThreadPoolTask* task) override;

    /// Ends the thread and drops the tasks. Not for a task to call.
    void Shutdown();

private:
    using Clock = std::chrono::steady_clock;

    struct Timer {
        vek::objptr_t<vek::IThreadPoolTask> task;
        std::optional<Clock::duration> period;
    };
    using Schedule = std::multimap<Clock::time_point, Timer>;

    vek::result_t Start(Timer timer, Clock::duration delay);
    void Work();
    void RunFirst(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Schedule m_schedule;
    const vek::IThreadPoolTask* m_running = nullptr;
    bool m_closed = false;
    vek::thread m_thread;
};

}  // namespace wirehub::host
