/*
 * Keeps a bounded list of cached items, the latest expiry first, both in memory and as one
 * serialized value in storage. AddIndex, DeleteIndex and UpdateIndex share one path: lock m_mutex,
 * let StartChange take the shared lock and reload the list, edit a copy, and pass it to
 * SerializeAndSetValue, which replaces m_items once the storage has accepted the bytes. FindIndex
 * takes the mutex alone and reloads only on a miss. The private methods that touch m_items expect
 * m_mutex to be held already.
 */
#include "revocation/cache/index.h"

#include <algorithm>

#include "revocation/limits.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/system/stopwatch.h"

namespace wirehub::revocation {

using vek::system::Stopwatch;

template <class Item>
CertRevokeFacadeIndex<Item>::CertRevokeFacadeIndex(const vek::ServiceLocatorHolder& services, Persistence persistence,
                                                   vek::string_view_t key, std::size_t limit, DataDeleter deleteData,
                                                   SharedLock lockShared, Sweeper sweep)
    : m_services(services),
      m_persistence(std::move(persistence)),
      m_key(key),
      m_limit(limit),
      m_deleteData(std::move(deleteData)),
      m_lockShared(std::move(lockShared)),
      m_sweep(std::move(sweep)),
      m_items(services.Allocator()) {
    const std::lock_guard lock(m_mutex);
    // The result is ignored: a damaged list starts out as empty here, and is dropped from storage
    // by the first StartChange, which holds the shared lock.
    ReadDataFromStorage();
}

// A missing value and an unreadable one both empty m_items. Only the unreadable one returns false,
// which is how StartChange tells a new index from a damaged one.
template <class Item>
bool CertRevokeFacadeIndex<Item>::ReadDataFromStorage() {
    const Stopwatch stopwatch;
    IndexRecord<Item> record{Items(m_services.Allocator())};
    const vek::result_t result = m_persistence.Read(vek::AsBytes(m_key), m_services.Allocator(), record);
    if (IsCacheMiss(result)) {
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "ReadDataFromStorage: key was not found " << vek::trace::ResultCodeText{result};
        m_items.clear();
        return true;
    }
    if (vek::Failed(result)) {
        VEK_TRACE_WARNING(m_services.Tracer()) << kHttpClientTag << "ReadDataFromStorage: the stored index " << m_key
                                               << " is damaged and set aside: " << vek::trace::ResultCodeText{result};
        m_items.clear();
        return false;
    }
    m_items = std::move(record.ids);
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "ReadDataFromStorage: readed keys " << m_items.size()
                                         << "; " << stopwatch.ElapsedMilliseconds() << " ms";
    return true;
}

// Callers keep the returned descriptor in a local until their change is stored, so that reading,
// editing and writing happen under one lock. Without that lock nothing is swept and m_swept stays
// unset, leaving the sweep to a later change. A damaged list is swept without setting m_swept, so
// the next sound one is swept once more.
template <class Item>
platform::Descriptor CertRevokeFacadeIndex<Item>::StartChange() {
    // Must come before the read: a list stored by another process between the two would be
    // overwritten, and its items lost.
    platform::Descriptor shared = m_lockShared();
    const bool sound = ReadDataFromStorage();
    if (!sound) {
        // The result is only traced, because the change goes on from an empty list either way.
        const vek::result_t result = m_persistence.storage->DeleteValue(vek::AsBytes(m_key));
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "Dropped the damaged index " << m_key << ": " << vek::trace::ResultCodeText{result};
    }
    // Under the shared lock, data that the stored list does not name belongs to nobody: whoever writes data lists it
    // before letting go.
    if (m_sweep && shared && (!sound || !std::exchange(m_swept, true)))
        m_sweep(m_items);
    return shared;
}

// Returns a copy, which stays valid when m_items is replaced after the lock is gone. A hit in
// memory is not checked against storage, so an item that another process has since deleted can
// still be returned.
template <class Item>
std::optional<Item> CertRevokeFacadeIndex<Item>::FindIndex(const Id& id) {
    const std::lock_guard lock(m_mutex);
    auto found = std::ranges::find(m_items, id, &Item::id);
    if (found == m_items.end()) {
        // The reload replaces the contents of m_items, so the old iterator is void and the search
        // starts again.
        ReadDataFromStorage();
        found = std::ranges::find(m_items, id, &Item::id);
    }
    return found != m_items.end() ? std::optional(*found) : std::nullopt;
}

template <class Item>
void CertRevokeFacadeIndex<Item>::AddIndex(const Item& item, const ValueWriter& writeValue) {
    const std::lock_guard lock(m_mutex);
    const platform::Descriptor shared = StartChange();
    const Stopwatch total;
    // The edits go to a copy, so a throw from writeValue or from storing leaves m_items as
    // StartChange read it.
    Items items = m_items;
    // With a limit of 3 and three items listed, the last one goes and the new one brings the list
    // back to 3. The limit must be at least 1, since back() needs an item.
    if (items.size() >= m_limit) {
        VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "Cache reached limit " << m_limit;
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "GetOldestIndex: " << items.back() << " # " << items.size();
        Remove(items, items.end() - 1, "DeleteIndexImpl deleted index: ");
    }
    // Takes out only the list entry; otherwise the id would be listed twice, with its old and its
    // new expiry.
    DeleteTheSameData(items, item.id);

    const Stopwatch writing;
    // The data is written before it is listed. A stop in between leaves unlisted data, which a
    // sweep can collect; the other order would leave an entry with no data behind it.
    VEK_CHECK_RESULT(writeValue());
    const std::uint64_t writeMs = writing.ElapsedMilliseconds();

    // Finds the first item that does not expire later than the new one. Into expiries 90, 60, 30 a
    // new 60 goes second, ahead of its equal, and the earliest expiry stays at the back, where the
    // eviction above looks for it.
    items.insert(std::ranges::lower_bound(items, item.expireOn, std::greater(), &Item::expireOn), item);
    SerializeAndSetValue(std::move(items));
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "AddIndex: " << item << " # " << m_items.size()
                                         << "; append " << writeMs << " ms; totalTime " << total.ElapsedMilliseconds()
                                         << " ms";
}

// An id that is not listed causes no write of the list, though StartChange has still reloaded it
// and may have swept.
template <class Item>
void CertRevokeFacadeIndex<Item>::DeleteIndex(const Id& id) {
    const std::lock_guard lock(m_mutex);
    const platform::Descriptor shared = StartChange();
    Items items = m_items;
    if (const auto found = std::ranges::find(items, id, &Item::id); found != items.end()) {
        Remove(items, found, "DeletetIndexImpl deleted index: ");
        SerializeAndSetValue(std::move(items));
    }
}

// The list is not sorted again afterwards, so `update` has to leave expireOn alone for the order
// that AddIndex relies on to hold.
template <class Item>
void CertRevokeFacadeIndex<Item>::UpdateIndex(const Id& id, const std::function<void(Item&)>& update) {
    const std::lock_guard lock(m_mutex);
    const platform::Descriptor shared = StartChange();
    // Looks before copying, so that an unknown id costs no write to storage.
    if (std::ranges::find(m_items, id, &Item::id) == m_items.end())
        return;
    Items items = m_items;
    for (Item& item : items) {
        if (item.id == id)
            update(item);
    }
    SerializeAndSetValue(std::move(items));
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "UpdateIndex: succeeded";
}

// `item` must point into `items` and is void on return. The trace needs the item and so comes
// before the erase, which is why it prints the size less one.
template <class Item>
void CertRevokeFacadeIndex<Item>::Remove(Items& items, typename Items::iterator item, const char* traceText) const {
    const Stopwatch stopwatch;
    // The item goes whatever becomes of its data: one that cannot be deleted would otherwise block every later store
    // once the index is full.
    if (const vek::result_t result = m_deleteData(*item); vek::Failed(result) && !IsCacheMiss(result)) {
        VEK_TRACE_WARNING(m_services.Tracer()) << kHttpClientTag << "The data of " << *item
                                               << " cannot be deleted: " << vek::trace::ResultCodeText{result};
    }
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << traceText << *item << " # " << items.size() - 1 << "; "
                                         << stopwatch.ElapsedMilliseconds() << " ms";
    items.erase(item);
}

template <class Item>
void CertRevokeFacadeIndex<Item>::DeleteTheSameData(Items& items, const Id& id) const {
    std::erase_if(items, [&](const Item& item) {
        if (item.id != id)
            return false;
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "DeleteTheSameData deleted index: " << item << " # " << items.size();
        return true;
    });
}

// Takes the list by value so that callers can move their copy in; it travels through the record
// and on into m_items without being copied again.
template <class Item>
void CertRevokeFacadeIndex<Item>::SerializeAndSetValue(Items items) {
    const Stopwatch stopwatch;
    IndexRecord<Item> record{std::move(items)};
    vek::bytes_t bytes;
    VEK_CHECK_RESULT(m_persistence.serializer->Serialize(&record, vek::kDescriptorOf<IndexRecord<Item>>,
                                                         m_services.Allocator().get(), bytes));
    VEK_CHECK_RESULT(m_persistence.storage->SetValue(vek::AsBytes(m_key), bytes));
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "Serialize && SetValue of size " << bytes.size() << "; "
                                         << stopwatch.ElapsedMilliseconds() << " ms";
    // Comes last because both checks above throw: memory never shows a list that was not stored.
    m_items = std::move(record.ids);
}

// The member definitions are in this source file, so a further item type has to be instantiated
// here or its users will not link.
template class CertRevokeFacadeIndex<OCSPIndexItem>;
template class CertRevokeFacadeIndex<CRLIndexItem>;

}  // namespace wirehub::revocation
