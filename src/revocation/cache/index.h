#pragma once

#include <vek/key_value_storage.h>

#include <functional>
#include <mutex>
#include <span>

#include "platform/descriptor.h"
#include "revocation/cache/records.h"
#include "revocation/limits.h"
#include "vek/object/services.h"

namespace wirehub::revocation {

/// The host services in which the cache persists.
struct Persistence {
    vek::objptr_t<vek::IKeyValueStorage> storage;
    vek::objptr_t<vek::ISerializer> serializer;

    /// Reads the record stored under `key`: the storage's own result for a value that is missing or cannot be had,
    /// kInvalidSize for one larger than any that the cache writes, which is set aside unread, else the serializer's.
    template <class Record>
    vek::result_t Read(vek::bytes_view_t key, const vek::AllocatorRef& allocator, Record& record) const {
        vek::bytes_t bytes(allocator);
        const vek::result_t result = storage->GetValue(key, bytes);
        if (vek::Failed(result))
            return result;
        return bytes.size() <= kMostStoredValueBytes
                   ? serializer->Deserialize(bytes, vek::kDescriptorOf<Record>, &record)
                   : vek::kInvalidSize;
    }
};

/// A bounded list of what is cached, kept as one value in the host's storage and in step with the data it lists.
/// Its lock is held for the whole of an operation. A failure throws, and leaves the list as it was.
///
/// Other processes may keep their answers in the same storage. So every change starts from the list as it is stored,
/// under a lock that they honour too, and nothing that another has listed is lost. A stored list that cannot be read
/// is set aside: the index goes on as if it had been empty. Where the data can be listed, what the stored list does not
/// name is swept away at the first change, and after a damaged list.
template <class Item>
class CertRevokeFacadeIndex {
public:
    using Id = decltype(Item::id);
    using ValueWriter = std::function<vek::result_t()>;
    using DataDeleter = std::function<vek::result_t(const Item&)>;
    /// The lock that the processes sharing the storage honour; none where it cannot be had.
    using SharedLock = std::function<platform::Descriptor()>;
    /// Deletes the data that the items do not name.
    using Sweeper = std::function<void(std::span<const Item>)>;

    /// Loads the stored list, as it is.
    CertRevokeFacadeIndex(const vek::ServiceLocatorHolder& services, Persistence persistence, vek::string_view_t key,
                          std::size_t limit, DataDeleter deleteData, SharedLock lockShared, Sweeper sweep = {});

    /// Where the item is not listed here, looks at the stored list, which another process may have added it to.
    std::optional<Item> FindIndex(const Id& id);

    /// Makes room, writes the item's data and then lists it. Data of the same id is overwritten, never deleted first:
    /// readers take no lock, and one that missed the answer would find the throttle closed and fail its request.
    void AddIndex(const Item& item, const ValueWriter& writeValue);
    void DeleteIndex(const Id& id);
    void UpdateIndex(const Id& id, const std::function<void(Item&)>& update);

private:
    using Items = vek::vector_t<Item>;

    /// Takes in the stored list. False when what is stored could not be read.
    bool ReadDataFromStorage();

    /// Takes the shared lock and the stored list, and clears a stored list that could not be read out of the way.
    platform::Descriptor StartChange();

    void Remove(Items& items, typename Items::iterator item, const char* traceText) const;
    void DeleteTheSameData(Items& items, const Id& id) const;
    void SerializeAndSetValue(Items items);

    const vek::ServiceLocatorHolder m_services;
    const Persistence m_persistence;
    const vek::string_view_t m_key;
    const std::size_t m_limit;
    const DataDeleter m_deleteData;
    const SharedLock m_lockShared;
    const Sweeper m_sweep;
    std::mutex m_mutex;
    Items m_items;
    bool m_swept = false;
};

}  // namespace wirehub::revocation
