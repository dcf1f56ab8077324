/*
 * Keeps a locked list of subscribers and passes successful lookups on to them. Broadcast works on
 * a copy of the list, so subscribers may subscribe or unsubscribe during a call without a
 * deadlock.
 */
#include "dns/resolver_events_hub.h"

#include <algorithm>

namespace wirehub::dns {

vek::result_t ResolverEventsHub::Subscribe(IResolverEvents* subscriber) {
    if (!subscriber)
        return vek::kInvalidArgument;
    const std::lock_guard lock(m_mutex);
    m_subscribers.emplace_back(subscriber);
    return vek::kOk;
}

vek::result_t ResolverEventsHub::Unsubscribe(IResolverEvents* subscriber) {
    // Declared before the lock and so destroyed after it: dropping the last reference may run a
    // destructor, which must not happen with the mutex held.
    vek::objptr_t<IResolverEvents> releasedAfterUnlock;
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_subscribers, subscriber, &vek::objptr_t<IResolverEvents>::get);
    if (found == m_subscribers.end())
        return vek::kFalse;
    releasedAfterUnlock = std::move(*found);
    // Removes one entry; a subscriber added twice stays subscribed once.
    m_subscribers.erase(found);
    return vek::kOk;
}

vek::result_t ResolverEventsHub::Broadcast(auto event, const auto&... arguments) {
    std::unique_lock lock(m_mutex);
    // The copied pointers keep subscribers alive, but one that unsubscribes now may still get this
    // event.
    const auto subscribers = m_subscribers;
    lock.unlock();

    vek::result_t outcome = vek::kOk;
    for (const auto& subscriber : subscribers) {
        if (const vek::result_t result = (*subscriber.*event)(arguments...); vek::Failed(result))
            outcome = result;
    }
    return outcome;
}

vek::result_t ResolverEventsHub::OnForwardResolutionSucceeded(const vek::wstring_t& host, const DnsCacheQuery& query,
                                                              const AddressTexts& addresses) {
    return Broadcast(&IResolverEvents::OnForwardResolutionSucceeded, host, query, addresses);
}

vek::result_t ResolverEventsHub::OnReverseLookupSucceeded(const vek::string_t& address, const DnsCacheQuery& query,
                                                          const HostNames& names) {
    return Broadcast(&IResolverEvents::OnReverseLookupSucceeded, address, query, names);
}

}  // namespace wirehub::dns
