#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "tasks/deadline.h"

namespace boost::asio {
class io_context;
}

namespace wirehub::tasks {

/// The time-outs of one scheduler, behind a single timer of its I/O context. The timer is set again only for a
/// deadline earlier than the one it waits for: a time-out that ends first costs a wake-up that finds nothing due, in
/// place of a call to the system for each one. Used on the scheduler's thread.
class TimeoutQueue {
public:
    /// What waits in the queue, in place: the queue neither owns nor copies it.
    class Entry {
    public:
        /// The time `due` that it was queued for has come; the entry has left the queue already.
        virtual void OnDue(Clock::time_point due) = 0;

    protected:
        Entry() = default;
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry() = default;

    private:
        friend class TimeoutQueue;

        static constexpr std::size_t kNotQueued = SIZE_MAX;

        std::size_t m_index = kNotQueued;
    };

    explicit TimeoutQueue(boost::asio::io_context& context) noexcept;
    TimeoutQueue(const TimeoutQueue&) = delete;
    TimeoutQueue& operator=(const TimeoutQueue&) = delete;
    ~TimeoutQueue();

    /// When the timer cannot be set, it throws with the entry queued: the timer is set again by the next Add, or
    /// whenever it fires for another entry.
    void Add(Entry& entry, Clock::time_point due);
    void Remove(Entry& entry) noexcept;
    static bool Contains(const Entry& entry) noexcept { return entry.m_index != Entry::kNotQueued; }

    /// Lets go of the timer before the I/O context goes; entries may still leave, and none is due any more.
    void Close() noexcept;

private:
    struct Timer;

    /// The due time is kept beside the entry, so that ordering the heap reads no entry.
    struct Node {
        Clock::time_point due;
        Entry* entry;
    };

    void Arm(Clock::time_point due);
    void ArmForEarliest();
    void OnTimer();

    bool Before(std::size_t left, std::size_t right) const noexcept;
    void Place(std::size_t index, Node node) noexcept;
    void SiftUp(std::size_t index) noexcept;
    void SiftDown(std::size_t index) noexcept;

    boost::asio::io_context& m_context;
    std::unique_ptr<Timer> m_timer;
    std::optional<Clock::time_point> m_armedFor;
    std::vector<Node> m_heap;  ///< The earliest first.
    bool m_closed = false;
};

}  // namespace wirehub::tasks
