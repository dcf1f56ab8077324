#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace wirehub::tasks {

/// Work whose memory its giver holds, so that giving it cannot fail for want of memory: for what must reach a thread
/// even then, such as the wake-up of a step that waits. It is given again only once it has run.
class HeldWork {
public:
    /// Runs on the queue's thread; it must not throw.
    virtual void Run() noexcept = 0;
    /// In place of Run when the queue goes first.
    virtual void Drop() noexcept = 0;

protected:
    ~HeldWork() = default;

private:
    friend class WorkQueue;

    HeldWork* m_next = nullptr;
};

/// Work for one thread, given by any thread. Its lock is held only to add one piece or to take all that is queued, so
/// a thread that finds it taken waits a few instructions' time, and spins rather than sleeps (see `Lock`).
class WorkQueue {
public:
    void Push(std::function<void()> work) {
        const Lock lock(m_locked);
        m_queued.push_back(std::move(work));
        m_pending.store(true);
    }

    void Push(HeldWork& work) noexcept {
        const Lock lock(m_locked);
        work.m_next = nullptr;
        *m_heldEnd = &work;
        m_heldEnd = &work.m_next;
        m_pending.store(true);
    }

    ~WorkQueue() {
        for (HeldWork* list : {m_held, m_heldQueued}) {
            while (HeldWork* const work = list) {
                list = work->m_next;
                work->Drop();
            }
        }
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
            m_held = std::exchange(m_heldQueued, nullptr);
            m_heldEnd = &m_heldQueued;
            m_pending.store(false, std::memory_order_relaxed);
        }
        std::size_t ran = 0;
        while (HeldWork* const work = m_held) {
            m_held = work->m_next;
            ++ran;
            work->Run();
        }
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
    std::size_t m_next = 0;            ///< Into m_running.
    HeldWork* m_heldQueued = nullptr;  ///< Guarded by the lock, as is the end of its list.
    HeldWork** m_heldEnd = &m_heldQueued;
    HeldWork* m_held = nullptr;  ///< Taken with m_running, and run before it.
};

}  // namespace wirehub::tasks
