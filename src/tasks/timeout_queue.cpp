/*
 * Keeps entries in a binary heap ordered by due time. Each entry records its own slot, so Remove
 * can take it from the middle without a search. Add arms the one timer when the new front is
 * earlier than the time it waits for. When that wait ends, OnTimer takes out and tells what is
 * due, then arms for the new front.
 */
#include "tasks/timeout_queue.h"

#include "tasks/asio.h"

// After tasks/asio.h.
#include <boost/asio/steady_timer.hpp>

namespace wirehub::tasks {

struct TimeoutQueue::Timer {
    boost::asio::steady_timer timer;
};

TimeoutQueue::TimeoutQueue(boost::asio::io_context& context) noexcept : m_context(context) {}

// Defaulted here because unique_ptr needs the complete Timer to delete it.
TimeoutQueue::~TimeoutQueue() = default;

// The entry must not be queued already: its one index cannot follow two nodes.
void TimeoutQueue::Add(Entry& entry, Clock::time_point due) {
    m_heap.push_back({due, &entry});
    Place(m_heap.size() - 1, m_heap.back());
    SiftUp(entry.m_index);
    ArmForEarliest();
}

void TimeoutQueue::Remove(Entry& entry) noexcept {
    if (!Contains(entry))
        return;
    const std::size_t index = entry.m_index;
    const Node last = m_heap.back();
    m_heap.pop_back();
    entry.m_index = Entry::kNotQueued;
    if (last.entry == &entry)
        return;
    Place(index, last);
    // The last node may come from another branch and be earlier than its new parent. Taking 11 out
    // of 1, 10, 2, 11, 12, 3, 4 puts 4 below 10, so it must go up; in other cases it goes down.
    SiftUp(index);
    SiftDown(last.entry->m_index);
}

void TimeoutQueue::Close() noexcept {
    m_closed = true;
    m_timer.reset();
    m_armedFor.reset();
}

void TimeoutQueue::Arm(Clock::time_point due) {
    if (m_closed)
        return;
    if (!m_timer)
        m_timer.reset(new Timer{boost::asio::steady_timer(m_context)});
    // Setting the time cancels the wait: the timer counts as armed only once the new wait is in place. Should the wait
    // fail for want of memory, the next Add arms it again.
    m_armedFor.reset();
    m_timer->timer.expires_at(due);
    // Setting a new time ends the old wait with an error, ignored here. A wait that had already
    // expired still reports success; OnTimer then goes by the clock and arms anew.
    m_timer->timer.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            OnTimer();
    });
    m_armedFor = due;
}

void TimeoutQueue::ArmForEarliest() {
    if (!m_heap.empty() && (!m_armedFor || m_heap.front().due < *m_armedFor))
        Arm(m_heap.front().due);
}

void TimeoutQueue::OnTimer() {
    m_armedFor.reset();
    // An entry that is told may add, remove or end entries, itself included. When one throws, the others still wait.
    try {
        while (!m_heap.empty() && m_heap.front().due <= Clock::now()) {
            // A copy, since Remove overwrites the front, and the entry may end itself in OnDue.
            const Node due = m_heap.front();
            Remove(*due.entry);
            due.entry->OnDue(due.due);
        }
    } catch (...) {
        ArmForEarliest();
        throw;
    }
    ArmForEarliest();
}

bool TimeoutQueue::Before(std::size_t left, std::size_t right) const noexcept {
    return m_heap[left].due < m_heap[right].due;
}

// Writes slot and index together; a node moved in any other way would leave its entry with a stale
// index.
void TimeoutQueue::Place(std::size_t index, Node node) noexcept {
    m_heap[index] = node;
    node.entry->m_index = index;
}

void TimeoutQueue::SiftUp(std::size_t index) noexcept {
    while (index != 0) {
        const std::size_t parent = (index - 1) / 2;
        if (!Before(index, parent))
            return;
        const Node moved = m_heap[parent];
        Place(parent, m_heap[index]);
        Place(index, moved);
        index = parent;
    }
}

void TimeoutQueue::SiftDown(std::size_t index) noexcept {
    for (;;) {
        std::size_t earliest = index;
        for (const std::size_t child : {2 * index + 1, 2 * index + 2}) {
            if (child < m_heap.size() && Before(child, earliest))
                earliest = child;
        }
        // The earlier of the two children goes up, or it would stand below a later sibling.
        if (earliest == index)
            return;
        const Node moved = m_heap[earliest];
        Place(earliest, m_heap[index]);
        Place(index, moved);
        index = earliest;
    }
}

}  // namespace wirehub::tasks
