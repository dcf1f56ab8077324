#pragma once

#include <vek/containers.h>
#include <vek/date_time.h>
#include <vek/object.h>

#include <optional>

namespace wirehub {

/// The validity of a cached OCSP answer or CRL.
struct CrlCacheItem {
    vek::datetime::DateTime m_validTill;
    vek::datetime::DateTime m_creationTime;
    vek::string_t m_etag;
    std::uint32_t m_maxAge = 0;  ///< Seconds; 0 when the server named none.
};

/// A CRL that has been downloaded into the cache's temporary folder. Unless it is committed, it goes with the object.
struct ICachedCrlIo : vek::Interface<0xd188d8ed> {
    /// Closes the file and moves it to `path`, in place of what is there.
    virtual vek::result_t Commit(vek::wstring_view_t path) = 0;
};

/// The memory of the revocation checks, made by kCertRevokeCacheClassId. It needs the host's IKeyValueStorage and
/// ISerializer, holds 1000 OCSP answers and 100 CRLs, and verifies nothing. Called from any thread.
struct ICertRevokeCache : vek::Interface<0xb7cf83d9> {
    using DateTime = vek::datetime::DateTime;

    /// kNotFound when nothing is stored.
    virtual vek::result_t FindCertificateStatus(vek::bytes_view_t id, vek::bytes_t& response, CrlCacheItem& item) = 0;
    virtual vek::result_t StoreCertificateStatus(vek::bytes_view_t id, vek::bytes_view_t response, DateTime validTill,
                                                 DateTime creationTime, vek::string_view_t etag,
                                                 std::uint32_t maxAge) = 0;
    virtual vek::result_t DeleteCertificateStatus(vek::bytes_view_t id) = 0;

    /// kFileNotFound or kNotFound when nothing is stored.
    virtual vek::result_t FindCRLFile(vek::string_view_t url, vek::wstring_t& path, CrlCacheItem& item) = 0;
    virtual vek::result_t DeleteCRLFile(vek::string_view_t url) = 0;
    virtual vek::result_t StoreCRLFile(vek::string_view_t url, DateTime nextUpdate, DateTime currentTime,
                                       vek::string_view_t etag, std::uint32_t maxAge, ICachedCrlIo* file) = 0;
    virtual vek::result_t UpdateCRLStartTime(vek::string_view_t url, DateTime startTime,
                                             std::optional<std::uint32_t> maxAge) = 0;

    /// The folder for downloads.
    virtual vek::result_t GetCrlFilesLocation(vek::wstring_t& folder) = 0;

    // The throttle answers kOk for "may be asked now" and kFalse for "asked too recently". Callers record their own
    // requests, and the records last only as long as the object.

    virtual vek::result_t IsItPossibleToMakeCrlRequestTo(vek::string_view_t url, DateTime now) = 0;
    virtual vek::result_t UpdateCrlRequestInfo(vek::string_view_t url, DateTime time) = 0;
    virtual vek::result_t IsItPossibleToMakeOcspRequestTo(vek::string_view_t url, vek::bytes_view_t id,
                                                          DateTime now) = 0;
    virtual vek::result_t UpdateOcspRequestInfo(vek::string_view_t url, vek::bytes_view_t id, DateTime time) = 0;
};

struct ICertRevokeCacheConstruct : vek::Interface<0x858b274b> {
    /// Chooses the folder of the CRL files; an empty one stands for "%Data%/crls/".
    virtual vek::result_t Construct(vek::wstring_view_t crlFolder) = 0;
};

}  // namespace wirehub
