#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace wirehub::tasks {

/// Work for one thread, given by any thread. Its lock is held only to add one piece or to take all that is queued, so
/// a thread that finds it taken waits a few instructions' time, and spins rather than sleeps (see `Lock`).
class WorkQueue {
public:
    void Push(std::function<void()> work) {
        const Lock lock(m_locked);
        m_queued.push_back(std::move(work));
        m_pending.store(true);
    }

    /// For the one thread that runs the work: runs what was queued when it was called, in order, and says how many.
    /// What a piece that throws leaves behind runs at the next call, first.
    ///
    /// The thread may tell those that give it work, with a flag of its own, that it no longer looks here: it clears
    /// the flag and then calls this, while a giver calls `Push` and then reads the flag. Either this runs the work, or
    /// the giver learns that it must wake the thread.
    std::size_t RunAll() {
        if (m_next == m_running.size()) {
            if (!m_pending.load())
                return 0;
            m_running.clear();
            m_next = 0;
            const Lock lock(m_locked);
            m_running.swap(m_queued);
            m_pending.store(false, std::memory_order_relaxed);
        }
        std::size_t ran = 0;
        while (m_next != m_running.size()) {
            const std::function<void()> work = std::move(m_running[m_next++]);
            ++ran;
            work();
        }
        return ran;
    }

private:
    /// Spins while the holder is likely to be running, then gives up the core at each look: a holder that the system
    /// has preempted, or that waits on the allocator, would otherwise have its waiters burn their cores until it is
    /// scheduled again.
    class Lock {
    public:
        explicit Lock(std::atomic<bool>& locked) noexcept : m_locked(locked) {
            int spins = 0;
            while (m_locked.exchange(true, std::memory_order_acquire)) {
                while (m_locked.load(std::memory_order_relaxed)) {
                    if (spins < kSpinsBeforeYield) {
                        ++spins;
                        __builtin_ia32_pause();
                    } else {
                        std::this_thread::yield();
                    }
                }
            }
        }
        ~Lock() { m_locked.store(false, std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        /// Far longer than a push or a swap takes.
        static constexpr int kSpinsBeforeYield = 1000;

        std::atomic<bool>& m_locked;
    };

    std::atomic<bool> m_locked = false;
    std::atomic<bool> m_pending = false;          ///< Something is queued. Written under the lock, read without it.
    std::vector<std::function<void()>> m_queued;  ///< Guarded by the lock.
    std::vector<std::function<void()>> m_running;
    std::size_t m_next = 0;  ///< Into m_running.
};

}  // namespace wirehub::tasks
