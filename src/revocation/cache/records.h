/*
 * Defines what the revocation cache serializes, together with the descriptions that tell the
 * serializer how. OCSPRecord holds a whole response, the two index items hold what is needed to
 * find and age an entry, and IndexRecord wraps a list of either kind into one value.
 * CertRevokeFacadeIndex passes the descriptor of the matching IndexRecord whenever it reads or
 * writes its list. The stream operators serve tracing only and have no part in the stored form.
 */
#pragma once

#include "vek/datetime/date_time.h"
#include "vek/serialization/descriptor.h"

// What the cache keeps in the host's storage. Ids, names and the order of the fields are its file format.

namespace wirehub::revocation {

/// Stored under the certificate's identifier.
struct OCSPRecord {
    // It has to stay, because kFields names it first and removing it would alter the stored
    // layout.
    std::uint32_t status = 2;      ///< Never read: the status is taken from the response.
    vek::datetime::DateTime time;  ///< Valid till.
    vek::datetime::DateTime receivedDate;
    vek::bytes_t response;
    std::uint32_t maxAge = 0;
};

// CertRevokeFacadeIndex takes its Id type from the `id` member, which is how bytes here and text
// in CRLIndexItem can share one template.
struct OCSPIndexItem {
    vek::bytes_t id;
    vek::datetime::DateTime expireOn;
    vek::string_t etag;
};

// Carries maxAge itself, whereas for OCSP that value is in OCSPRecord and not in the index item.
struct CRLIndexItem {
    vek::wstring_t id;  ///< The name of the file.
    vek::datetime::DateTime expireOn;
    vek::datetime::DateTime startTime;
    vek::string_t etag;
    std::uint32_t maxAge = 0;
};

/// The item that expires last comes first.
template <class Item>
struct IndexRecord {
    // AddIndex keeps the order when it inserts, and evicts from the back. Nothing sorts the list
    // after it is read.
    vek::vector_t<Item> ids;
};

using OCSPIndex = IndexRecord<OCSPIndexItem>;
using CRLIndex = IndexRecord<CRLIndexItem>;

// The id is raw bytes, so it is printed as hex.
inline vek::trace::Stream& operator<<(vek::trace::Stream& stream, const OCSPIndexItem& item) noexcept {
    return stream << "id '" << vek::trace::HexBytes{item.id} << "' expireOn " << item.expireOn << " etag " << item.etag
                  << " ";
}

inline vek::trace::Stream& operator<<(vek::trace::Stream& stream, const CRLIndexItem& item) noexcept {
    return stream << "id '" << item.id << "' expireOn " << item.expireOn << " start " << item.startTime << " etag "
                  << item.etag << "  maxAge " << item.maxAge << " ";
}

}  // namespace wirehub::revocation

template <>
struct vek::Description<wirehub::revocation::OCSPRecord> {
    using Record = wirehub::revocation::OCSPRecord;
    static constexpr serid_t kId = 0x0bcc7a1a;
    static constexpr const char* kName = "OCSPRecord";
    // This list is separate from the struct: a member added to the struct alone would not be
    // stored.
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Record, status), VEK_SER_FIELD(Record, time), VEK_SER_FIELD(Record, receivedDate),
               VEK_SER_FIELD(Record, response), VEK_SER_FIELD(Record, maxAge));
};

template <>
struct vek::Description<wirehub::revocation::OCSPIndexItem> {
    using Record = wirehub::revocation::OCSPIndexItem;
    static constexpr serid_t kId = 0xdea81083;
    static constexpr const char* kName = "OCSPIndexItem";
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Record, id), VEK_SER_FIELD(Record, expireOn), VEK_SER_FIELD(Record, etag));
};

// The description belongs to one instantiation, not to the template, so each kind of list has its
// own id and name. Another item type needs a description for the item and one for its list.
template <>
struct vek::Description<wirehub::revocation::OCSPIndex> {
    static constexpr serid_t kId = 0xc78b7d0e;
    static constexpr const char* kName = "OCSPIndex";
    static constexpr auto kFields = Fields(VEK_SER_FIELD(wirehub::revocation::OCSPIndex, ids));
};

template <>
struct vek::Description<wirehub::revocation::CRLIndexItem> {
    using Record = wirehub::revocation::CRLIndexItem;
    static constexpr serid_t kId = 0x9d99b8d1;
    static constexpr const char* kName = "CRLIndexItem";
    // Follows the order of the struct, with etag between startTime and maxAge.
    static constexpr auto kFields =
        Fields(VEK_SER_FIELD(Record, id), VEK_SER_FIELD(Record, expireOn), VEK_SER_FIELD(Record, startTime),
               VEK_SER_FIELD(Record, etag), VEK_SER_FIELD(Record, maxAge));
};

template <>
struct vek::Description<wirehub::revocation::CRLIndex> {
    static constexpr serid_t kId = 0x10a64264;
    static constexpr const char* kName = "CRLIndex";
    static constexpr auto kFields = Fields(VEK_SER_FIELD(wirehub::revocation::CRLIndex, ids));
};
