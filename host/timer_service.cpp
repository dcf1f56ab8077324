#include "host/timer_service.h"

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {

// A task is released only outside the lock: its destructor may stop timers.

vek::result_t TimerService::StartPeriodicTask(vek::IThreadPoolTask* task, std::uint32_t periodMs) {
    const std::chrono::milliseconds period(periodMs);
    return periodMs == 0 ? vek::kInvalidArgument : Start({task, period}, period);
}

vek::result_t TimerService::StartDelayedTask(vek::IThreadPoolTask* task, std::uint32_t delayMs) {
    return Start({task}, std::chrono::milliseconds(delayMs));
}

vek::result_t TimerService::StopPeriodicTask(vek::IThreadPoolTask* task) {
    Schedule stopped;
    std::unique_lock lock(m_mutex);
    for (auto timer = m_schedule.begin(); timer != m_schedule.end();) {
        if (const auto current = timer++; current->second.task == task)
            stopped.insert(m_schedule.extract(current));
    }
    if (task && m_thread.get_id() != std::this_thread::get_id())
        m_changed.wait(lock, [&] { return m_running != task; });
    return stopped.empty() ? vek::kFalse : vek::kOk;
}

void TimerService::Shutdown() {
    Schedule dropped;
    vek::thread joined;
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
    dropped.swap(m_schedule);
    joined = std::move(m_thread);
}

vek::result_t TimerService::Start(Timer timer, Clock::duration delay) {
    if (!timer.task)
        return vek::kInvalidArgument;
    return vek::Guard(vek::NullTracer(), [&] {
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            return vek::kInvalidState;
        if (!m_thread.joinable())
            m_thread = vek::thread([this](const vek::CancellationToken&) { Work(); });
        m_schedule.emplace(Clock::now() + delay, std::move(timer));
        m_changed.notify_all();
        return vek::kOk;
    });
}

void TimerService::Work() {
    for (std::unique_lock lock(m_mutex); !m_closed;) {
        if (m_schedule.empty())
            m_changed.wait(lock);
        else if (const Clock::time_point due = m_schedule.begin()->first; due > Clock::now())
            m_changed.wait_until(lock, due);
        else
            RunFirst(lock);
    }
}

void TimerService::RunFirst(std::unique_lock<std::mutex>& lock) {
    auto timer = m_schedule.extract(m_schedule.begin());
    auto task = timer.mapped().task;
    if (const auto period = timer.mapped().period) {
        timer.key() = Clock::now() + *period;
        m_schedule.insert(std::move(timer));
    }
    timer = {};

    m_running = task.get();
    lock.unlock();
    vek::Guard(vek::NullTracer(), [&] { task->Run(); });
    task.reset();
    lock.lock();
    m_running = nullptr;
    m_changed.notify_all();
}

}  // namespace wirehub::host
