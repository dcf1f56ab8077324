#include "revocation/cache/index.h"

#include <algorithm>

#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/system/stopwatch.h"

namespace wirehub::revocation {

using vek::system::Stopwatch;

template <class Item>
CertRevokeFacadeIndex<Item>::CertRevokeFacadeIndex(const vek::ServiceLocatorHolder& services, Persistence persistence,
                                                   vek::string_view_t key, std::size_t limit, DataDeleter deleteData)
    : m_services(services),
      m_persistence(std::move(persistence)),
      m_key(key),
      m_limit(limit),
      m_deleteData(std::move(deleteData)),
      m_items(services.Allocator()) {
    ReadDataFromStorage();
}

template <class Item>
void CertRevokeFacadeIndex<Item>::ReadDataFromStorage() {
    const Stopwatch stopwatch;
    vek::bytes_t bytes(m_services.Allocator());
    if (const vek::result_t result = m_persistence.storage->GetValue(vek::AsBytes(m_key), bytes); vek::Failed(result)) {
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "ReadDataFromStorage: key was not found " << vek::trace::ResultCodeText{result};
        return;
    }
    IndexRecord<Item> record{Items(m_services.Allocator())};
    VEK_CHECK_RESULT(m_persistence.serializer->Deserialize(bytes, vek::kDescriptorOf<IndexRecord<Item>>, &record),
                     "Expression failed");
    m_items = std::move(record.ids);
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "ReadDataFromStorage: readed keys " << m_items.size()
                                         << "; " << stopwatch.ElapsedMilliseconds() << " ms";
}

template <class Item>
std::optional<Item> CertRevokeFacadeIndex<Item>::FindIndex(const Id& id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = std::ranges::find(m_items, id, &Item::id);
    return found != m_items.end() ? std::optional(*found) : std::nullopt;
}

template <class Item>
void CertRevokeFacadeIndex<Item>::AddIndex(const Item& item, const ValueWriter& writeValue) {
    const std::lock_guard lock(m_mutex);
    const Stopwatch total;
    Items items = m_items;
    if (items.size() >= m_limit) {
        VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "Cache reached limit " << m_limit;
        VEK_TRACE_DEBUG(m_services.Tracer())
            << kHttpClientTag << "GetOldestIndex: " << items.back() << " # " << items.size();
        Remove(items, items.end() - 1, "DeleteIndexImpl deleted index: ");
    }
    DeleteTheSameData(items, item.id);

    const Stopwatch writing;
    VEK_CHECK_RESULT(writeValue());
    const std::uint64_t writeMs = writing.ElapsedMilliseconds();

    items.insert(std::ranges::lower_bound(items, item.expireOn, std::greater(), &Item::expireOn), item);
    SerializeAndSetValue(std::move(items));
    VEK_TRACE_DEBUG(m_services.Tracer()) << kHttpClientTag << "AddIndex: " << item << " # " << m_items.size()
                                         << "; append " << writeMs << " ms; totalTime " << total.ElapsedMilliseconds()
                                         << " ms";
}

template <class Item>
void CertRevokeFacadeIndex<Item>::DeleteIndex(const Id& id) {
    const std::lock_guard lock(m_mutex);
    Items items = m_items;
    if (const auto found = std::ranges::find(items, id, &Item::id); found != items.end()) {
        Remove(items, found, "DeletetIndexImpl deleted index: ");
        SerializeAndSetValue(std::move(items));
    }
}

template <class Item>
void CertRevokeFacadeIndex<Item>::UpdateIndex(const Id& id, const std::function<void(Item&)>& update) {
    const std::lock_guard lock(m_mutex);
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

template <class Item>
void CertRevokeFacadeIndex<Item>::Remove(Items& items, typename Items::iterator item, const char* traceText) const {
    const Stopwatch stopwatch;
    // Data that is already gone counts as deleted, or one interrupted store would block every later one.
    const vek::result_t result = m_deleteData(*item);
    VEK_REQUIRE(vek::Succeeded(result) || result == vek::kNotFound || result == vek::kFileNotFound, result);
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
    m_items = std::move(record.ids);
}

template class CertRevokeFacadeIndex<OCSPIndexItem>;
template class CertRevokeFacadeIndex<CRLIndexItem>;

}  // namespace wirehub::revocation
