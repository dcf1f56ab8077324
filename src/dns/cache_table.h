#pragma once

#include <condition_variable>
#include <map>
#include <mutex>

#include "dns/directions.h"

namespace wirehub::dns {

/// The cached answers of one direction, under a lock of their own.
template <class Direction>
class CacheTable {
public:
    using Name = typename Direction::Name;
    using Results = typename Direction::Results;
    using TimeSpan = vek::datetime::TimeSpan;

    /// kOk with the results, kNotFound for a remembered failure, kLocked while another asker looks the name up, or
    /// kNotMatched: the entry is now in progress, for at most `temporaryTtl`, and the caller has to look the name up.
    vek::result_t FindEntryOrInsertTemporary(const Name& name, const DnsCacheQuery& query, TimeSpan temporaryTtl,
                                             Results& results);

    /// Waits for the lookup in progress: kOk with its results, or else kNotFound. An answer cut to a smaller limit than
    /// this asker's is no answer for it: it gets kNotMatched, as from FindEntryOrInsertTemporary.
    vek::result_t WaitForEntry(const Name& name, const DnsCacheQuery& query, TimeSpan temporaryTtl, Results& results);

    /// Records the outcome of a lookup, null for a failure, if the name has an entry.
    void Record(const Name& name, const DnsCacheQuery& query, const Results* results, TimeSpan ttl);

    void SetLimit(std::uint32_t limit);
    void Clear();

private:
    using Key = std::pair<Name, bool>;  ///< The name, and whether its answers are in Unicode.
    using ExpiryIndex = std::multimap<vek::datetime::DateTime, const Key*>;

    struct Entry {
        vek::result_t state = vek::kLocked;  ///< What an asker gets.
        std::uint32_t maxResults = 0;
        Results results;
        typename ExpiryIndex::iterator expiry;

        bool MayBeCutShortFor(const DnsCacheQuery& query) const noexcept;
        vek::result_t Answer(Results& out) const;
    };

    Entry* FindLive(const Key& key);
    Entry& Insert(const Key& key);
    vek::result_t Claim(Entry& entry, const DnsCacheQuery& query, TimeSpan temporaryTtl) noexcept;
    void Renew(Entry& entry, TimeSpan ttl) noexcept;
    void ShrinkTo(std::size_t size) noexcept;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<Key, Entry> m_entries;
    ExpiryIndex m_expiries;  ///< Entries that expire together stand in the order in which they were renewed.
    std::uint32_t m_limit = 0;
};

}  // namespace wirehub::dns
