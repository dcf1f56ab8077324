#pragma once

#include <vek/object.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "vek/scope_exit.h"

namespace wirehub::netinfo {

/// Calls subscribers one after the other, and lets each leave at any time, even while it is being called.
/// Safe from any thread. No subscriber is called or released under its lock.
template <class Events>
class SubscriptionDispatcher {
public:
    vek::result_t Subscribe(Events* subscriber) noexcept try {
        if (!subscriber)
            return vek::kInvalidArgument;
        const std::scoped_lock lock(m_mutex);
        const auto free = std::ranges::find_if(m_entries, [](const Entry& entry) { return !entry.subscriber; });
        (free == m_entries.end() ? m_entries.emplace_back() : *free).subscriber = subscriber;
        return vek::kOk;
    } catch (const std::bad_alloc&) {
        return vek::kOutOfMemory;
    }

    /// Gives kFalse when the subscriber is being called, which defers its release to the end of that call.
    vek::result_t Unsubscribe(Events* subscriber) noexcept {
        vek::objptr_t<Events> released;
        const std::scoped_lock lock(m_mutex);
        return Remove(subscriber, released);
    }

    vek::result_t UnsubscribeAndWait(Events* subscriber) noexcept {
        vek::objptr_t<Events> released;
        std::unique_lock lock(m_mutex);
        if (Remove(subscriber, released) == vek::kNotFound)
            return vek::kNotFound;
        m_departed.wait(lock, [&] {
            return std::ranges::none_of(m_entries, [&](const Entry& entry) {
                // A subscriber may come here from its destructor, which the end of its last call has set off.
                return entry.subscriber == subscriber && entry.leaving && entry.releaser != std::this_thread::get_id();
            });
        });
        return vek::kOk;
    }

    /// Calls those who were subscribed when it started. What a subscriber throws ends the walk.
    template <class... Args>
    vek::result_t Dispatch(vek::result_t (Events::*event)(const Args&...), const Args&... args) {
        for (std::size_t index = 0, end = Size(); index != end; ++index) {
            if (Events* subscriber = BeginCall(index)) {
                const vek::ScopeExit finish([&] { EndCall(index); });
                (subscriber->*event)(args...);
            }
        }
        return vek::kOk;
    }

private:
    /// Entries are reused but never removed, so that a walk can keep its place by an index.
    struct Entry {
        vek::objptr_t<Events> subscriber;
        bool leaving = false;
        std::uint32_t calls = 0;
        std::thread::id releaser;
    };

    Entry* Find(Events* subscriber, bool leaving) noexcept {
        const auto found = std::ranges::find_if(m_entries, [&](const Entry& entry) {
            return subscriber && entry.subscriber == subscriber && entry.leaving == leaving;
        });
        return found == m_entries.end() ? nullptr : &*found;
    }

    vek::result_t Remove(Events* subscriber, vek::objptr_t<Events>& released) noexcept {
        Entry* entry = Find(subscriber, false);
        if (!entry)
            return Find(subscriber, true) ? vek::kFalse : vek::kNotFound;
        entry->leaving = entry->calls != 0;
        if (!entry->leaving)
            released.swap(entry->subscriber);
        return entry->leaving ? vek::kFalse : vek::kOk;
    }

    std::size_t Size() noexcept {
        const std::scoped_lock lock(m_mutex);
        return m_entries.size();
    }

    Events* BeginCall(std::size_t index) noexcept {
        const std::scoped_lock lock(m_mutex);
        Entry& entry = m_entries[index];
        if (!entry.subscriber || entry.leaving)
            return nullptr;
        ++entry.calls;
        return entry.subscriber.get();
    }

    void EndCall(std::size_t index) noexcept {
        std::unique_lock lock(m_mutex);
        if (--m_entries[index].calls != 0 || !m_entries[index].leaving)
            return;

        // The entry stays taken during the release, for a waiter may destroy the subscriber as soon as it wakes.
        Events* subscriber = m_entries[index].subscriber.get();
        m_entries[index].releaser = std::this_thread::get_id();
        lock.unlock();
        subscriber->Release();
        lock.lock();
        static_cast<void>(m_entries[index].subscriber.detach());
        m_entries[index] = {};
        m_departed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_departed;
    std::vector<Entry> m_entries;
};

}  // namespace wirehub::netinfo
