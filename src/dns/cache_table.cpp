/*
 * Caches DNS answers by name and IDN flag, and lets one caller look a name up while others wait.
 * FindEntryOrInsertTemporary either answers from a live entry or claims it and returns
 * kNotMatched; Record then stores the outcome and wakes the threads in WaitForEntry. One mutex
 * guards both containers. Every entry has exactly one node in m_expiries, which is sorted by time
 * and points back to the entry's key, so the first node is the next to go.
 */
#include "dns/cache_table.h"

#include <algorithm>

#include "vek/datetime/date_time.h"
#include "vek/scope_exit.h"

namespace wirehub::dns {
namespace {

using vek::datetime::GetSystemTimeAsFileTime;

constexpr std::chrono::milliseconds kDefaultWait = std::chrono::minutes(10);

/// Bounds the cost of one insertion, however many entries have expired.
constexpr int kMostPurgedEntries = 20;

}  // namespace

template <class Direction>
bool CacheTable<Direction>::Entry::MayBeCutShortFor(const DnsCacheQuery& query) const noexcept {
    // Ten results stored under a limit of ten may have been cut, so a query for twenty, or for all
    // (0), needs a new lookup, while one for five does not. Seven results under that limit are
    // complete.
    return maxResults != 0 && results.size() == maxResults && (query.maxResults == 0 || query.maxResults > maxResults);
}

template <class Direction>
vek::result_t CacheTable<Direction>::Entry::Answer(Results& out) const {
    if (state == vek::kOk)
        out.assign(results.begin(), results.end());
    return state;
}

template <class Direction>
vek::result_t CacheTable<Direction>::FindEntryOrInsertTemporary(const Name& name, const DnsCacheQuery& query,
                                                                TimeSpan temporaryTtl, Results& results) {
    const Key key(name, query.decodeIdn);
    const std::lock_guard lock(m_mutex);
    if (const Entry* live = FindLive(key); live && !live->MayBeCutShortFor(query))
        return live->Answer(results);

    const auto known = m_entries.find(key);
    return Claim(known != m_entries.end() ? known->second : Insert(key), query, temporaryTtl);
}

template <class Direction>
vek::result_t CacheTable<Direction>::WaitForEntry(const Name& name, const DnsCacheQuery& query, TimeSpan temporaryTtl,
                                                  Results& results) {
    const Key key(name, query.decodeIdn);
    std::unique_lock lock(m_mutex);
    Entry* entry = nullptr;
    const bool ended =
        m_changed.wait_for(lock, query.timeout != 0 ? std::chrono::milliseconds(query.timeout) : kDefaultWait, [&] {
            // Looked up anew at each wake-up, because the entry may have been erased while the
            // lock was released.
            entry = FindLive(key);
            return !entry || entry->state != vek::kLocked;
        });
    if (!ended || !entry)
        return vek::kNotFound;
    // The finished answer may still be too short for this query; this thread then claims the entry
    // and gets kNotMatched.
    return entry->MayBeCutShortFor(query) ? Claim(*entry, query, temporaryTtl) : entry->Answer(results);
}

template <class Direction>
void CacheTable<Direction>::Record(const Name& name, const DnsCacheQuery& query, const Results* results, TimeSpan ttl) {
    const std::lock_guard lock(m_mutex);
    // Waiters cannot run until the lock is released, so they see the finished entry. Notifying
    // first also wakes them when the entry is gone or a copy below throws.
    m_changed.notify_all();
    const auto found = m_entries.find({name, query.decodeIdn});
    if (found == m_entries.end())
        return;

    Entry& entry = found->second;
    // Set before the copy: if that throws, the entry is no longer locked.
    entry.state = vek::kNotFound;
    if (results) {
        entry.results.assign(results->begin(), results->end());
        entry.maxResults = query.maxResults;
        entry.state = vek::kOk;
    }
    Renew(entry, ttl);
}

template <class Direction>
void CacheTable<Direction>::SetLimit(std::uint32_t limit) {
    const std::lock_guard lock(m_mutex);
    if (limit != 0 && limit < m_limit)
        ShrinkTo(limit);
    m_limit = limit;
}

template <class Direction>
void CacheTable<Direction>::Clear() {
    const std::lock_guard lock(m_mutex);
    ShrinkTo(0);
}

template <class Direction>
auto CacheTable<Direction>::FindLive(const Key& key) -> Entry* {
    const auto found = m_entries.find(key);
    // An entry whose time equals the present one has expired already. The pointer is good only
    // while the lock is held.
    return found != m_entries.end() && found->second.expiry->first > GetSystemTimeAsFileTime() ? &found->second
                                                                                               : nullptr;
}

template <class Direction>
auto CacheTable<Direction>::Insert(const Key& key) -> Entry& {
    // Makes room for the newcomer: with a limit of 100, at most 99 entries stay. The key must not
    // be in the table yet.
    if (m_limit != 0)
        ShrinkTo(m_limit - 1);
    const auto now = GetSystemTimeAsFileTime();
    for (int purged = 0; purged < kMostPurgedEntries && !m_expiries.empty() && m_expiries.begin()->first <= now;
         ++purged)
        ShrinkTo(m_entries.size() - 1);

    const auto inserted = m_entries.try_emplace(key).first;
    // Adding the expiry may throw, and an entry without one would break the pairing that ShrinkTo
    // relies on.
    vek::ScopeExit undo([&] { m_entries.erase(inserted); });
    inserted->second.expiry = m_expiries.emplace(now, &inserted->first);
    undo.Dismiss();
    return inserted->second;
}

template <class Direction>
vek::result_t CacheTable<Direction>::Claim(Entry& entry, const DnsCacheQuery& query, TimeSpan temporaryTtl) noexcept {
    entry.state = vek::kLocked;
    entry.maxResults = query.maxResults;
    entry.results.clear();
    Renew(entry, temporaryTtl);
    return vek::kNotMatched;
}

template <class Direction>
void CacheTable<Direction>::Renew(Entry& entry, TimeSpan ttl) noexcept {
    // Moving the node to its new place allocates nothing, which lets this be noexcept. A negative
    // lifetime counts as zero, so the entry is expired at once.
    auto node = m_expiries.extract(entry.expiry);
    node.key() = GetSystemTimeAsFileTime() + std::max(ttl, TimeSpan::zero());
    entry.expiry = m_expiries.insert(std::move(node));
}

template <class Direction>
void CacheTable<Direction>::ShrinkTo(std::size_t size) noexcept {
    while (m_entries.size() > size) {
        // Drops whatever expires soonest, even a locked entry. The entry goes first, since the
        // node's pointer to its key is needed to find it.
        m_entries.erase(m_entries.find(*m_expiries.begin()->second));
        m_expiries.erase(m_expiries.begin());
    }
}

// The member definitions are in this source file, so a further direction needs its own line here
// to link.
template class CacheTable<Forward>;
template class CacheTable<Reverse>;

}  // namespace wirehub::dns
