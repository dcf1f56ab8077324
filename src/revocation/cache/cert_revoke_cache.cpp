/*
 * Keeps OCSP answers as values in the key-value storage and CRLs as files, with an index beside
 * each that holds ETags and expiry times. A lookup succeeds when both the stored data and its
 * index entry are there. A store passes its write to the index as a callback, and the indexes are
 * given LockShared to order their changes among processes. CRL work runs inside WithFolder, which
 * takes the folder's mutex before the index is touched; OCSP work does without it. Two throttles,
 * separate from both indexes, answer whether a URL may be asked again.
 */
#include "revocation/cache/cert_revoke_cache.h"

#include <algorithm>
#include <filesystem>

#include "platform/file.h"
#include "revocation/limits.h"
#include "revocation/trace_tag.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/security/impersonation.h"
#include "vek/text/utf.h"

namespace wirehub::revocation {
namespace {

using vek::result_t;
using vek::network::MaskUrl;
using vek::trace::HexBytes;
using vek::trace::ResultCodeText;

constexpr vek::string_view_t kOcspIndexKey = "indexOscp2";
constexpr vek::string_view_t kCrlIndexKey = "indexCrl2";
// The assertion below ties this limit to the size of a stored value: raising it, or
// kMostEtagBytes, may stop the build.
constexpr std::size_t kOcspIndexLimit = 1000;
constexpr std::size_t kCrlIndexLimit = 100;
// In use until Construct names another folder, and again when Construct is given an empty one.
constexpr vek::wstring_view_t kDefaultCrlFolder = u"%Data%/crls/";
/// Beside the host's storage, which holds the indexes, whatever folder each process keeps its lists in.
constexpr vek::wstring_view_t kSharedLock = u"%Data%/revocation-index.lock";

vek::objptr_t<vek::IEnvironment> FindEnvironment(const vek::ServiceLocatorHolder& services) {
    auto environment = vek::TryGetInterface<vek::IEnvironment>(services.Locator());
    VEK_TRACE_DEBUG(services.Tracer()) << kHttpClientTag << "IEnvironment is "
                                       << (environment ? "available" : "not available");
    return environment;
}

// Each item holds an ETag, an id of a hundred bytes or so, and a few numbers.
static_assert(kOcspIndexLimit * (kMostEtagBytes + 512) <= kMostStoredValueBytes);

/// The validator of an answer, where it is short enough to keep; else none, and the answer is asked for whole.
vek::string_t KeptEtag(vek::ITracer* tracer, vek::string_view_t etag) {
    if (etag.size() <= kMostEtagBytes)
        return vek::string_t(etag);
    VEK_TRACE_WARNING(tracer) << kHttpClientTag << "An ETag of " << etag.size() << " bytes is not kept";
    return {};
}

// Both services are required: a missing one throws, which makes the cache's constructor fail. The
// environment, by contrast, may be absent.
Persistence RequirePersistence(vek::IServiceLocator* locator) {
    Persistence persistence;
    VEK_CHECK_RESULT(GetInterface(locator, persistence.storage));
    VEK_CHECK_RESULT(GetInterface(locator, persistence.serializer), "Serializer not available");
    return persistence;
}

}  // namespace

// Members are built in the order of their declaration, so the indexes exist before m_folder and
// m_sharedLockPath, which their callbacks use. The callbacks therefore must not run while the
// indexes are being constructed. The environment has to stay declared ahead of the folder and the
// lock path, since both are expanded with it.
CertRevokeCacheInKeyValueStorage::CertRevokeCacheInKeyValueStorage(vek::IServiceLocator* locator) try
    : m_services(locator),
      m_environment(FindEnvironment(m_services)),
      m_persistence(RequirePersistence(locator)),
      m_ocspIndex(
          m_services, m_persistence, kOcspIndexKey, kOcspIndexLimit,
          [this](const OCSPIndexItem& item) { return m_persistence.storage->DeleteValue(item.id); },
          [this] { return LockShared(); }),
      m_crlIndex(
          m_services, m_persistence, kCrlIndexKey, kCrlIndexLimit,
          [this](const CRLIndexItem& item) { return m_folder.DeleteFile(item.id); }, [this] { return LockShared(); },
          [this](std::span<const CRLIndexItem> items) {
              // The predicate tells whether a file's name is still listed. This callback and the
              // deleter above use m_folder without locking it, which relies on the calls to
              // m_crlIndex being made inside WithFolder; a call from elsewhere would race with
              // Construct.
              m_folder.SweepUnlisted([&](vek::wstring_view_t name) {
                  return std::ranges::find(items, name, &CRLIndexItem::id) != items.end();
              });
          }),
      m_folder(ExpandFolder(kDefaultCrlFolder)),
      m_sharedLockPath(vek::text::Utf16ToUtf8(Expand(kSharedLock))) {
    VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "m_customCrlFilesLocation " << m_folder.Path();
} catch (const std::exception&) {
    // The members are already destroyed here, so the tracer is fetched from the locator again. The
    // exception still reaches whoever creates the cache: a handler around a constructor's
    // initialisers rethrows when it ends.
    const auto tracer = vek::TryGetInterface<vek::ITracer>(locator);
    VEK_TRACE_WARNING(tracer) << kHttpClientTag << "Certificate revocation check is disabled";
}

CertRevokeCacheInKeyValueStorage::~CertRevokeCacheInKeyValueStorage() {
    VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "~CertRevokeCacheInKeyValueStorage";
}

result_t CertRevokeCacheInKeyValueStorage::Construct(vek::wstring_view_t crlFolder) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "Construct " << crlFolder;
        // Expanded before the lock is taken, so that a failure here leaves the present folder in
        // use. A failure of Prepare comes after the switch: the new folder stays, and WithFolder
        // prepares it again at the next operation.
        CrlFolder folder = ExpandFolder(crlFolder.empty() ? kDefaultCrlFolder : crlFolder);
        VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "Construct settings: " << folder.Path();
        const std::lock_guard lock(m_folderMutex);
        m_folder = std::move(folder);
        m_folder.Prepare();
    });
}

// Failing to get the lock is traced but does not stop the change: the index is then updated
// without order among processes. The caller has to keep the returned descriptor for as long as it
// needs the lock.
platform::Descriptor CertRevokeCacheInKeyValueStorage::LockShared() const {
    std::call_once(m_sharedLockFolderMade, [this] {
        // A folder that cannot be made shows as the lock that cannot be had.
        std::error_code unmade;
        // With an error code this call reports a failure instead of throwing it, so call_once
        // counts the attempt as done and does not repeat it.
        std::filesystem::create_directories(std::filesystem::path(m_sharedLockPath).parent_path(), unmade);
    });
    platform::Descriptor held;
    if (const platform::OsError error = platform::LockFile(m_sharedLockPath.c_str(), held);
        error != platform::OsError::kSuccess)
        VEK_TRACE_WARNING(Tracer()) << kHttpClientTag << "The index changes without the lock " << m_sharedLockPath
                                    << ": " << ResultCodeText{vek::Win32ErrorToResult(error)};
    return held;
}

vek::wstring_t CertRevokeCacheInKeyValueStorage::Expand(vek::wstring_view_t path) const {
    vek::wstring_t expanded(path);
    // Without an environment the path comes back as given, with "%Data%" still in it as plain
    // text.
    if (m_environment)
        VEK_CHECK_RESULT(m_environment->ExpandVariables(path, expanded));
    return expanded;
}

CrlFolder CertRevokeCacheInKeyValueStorage::ExpandFolder(vek::wstring_view_t folder) const {
    return {Tracer(), Expand(folder)};
}

result_t CertRevokeCacheInKeyValueStorage::FindCertificateStatus(vek::bytes_view_t id, vek::bytes_t& response,
                                                                 CrlCacheItem& item) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        OCSPRecord record;
        const result_t result = m_persistence.Read(id, m_services.Allocator(), record);
        // A plain miss is returned before the index is consulted. Any other failure waits until
        // the entry has been found, because only a listed answer is set aside as damaged.
        if (IsCacheMiss(result))
            return result;
        const auto indexed = m_ocspIndex.FindIndex(vek::ToBytes(id));
        VEK_REQUIRE(indexed, vek::kNotFound, "find index for ", HexBytes{id});
        if (vek::Failed(result))
            return DropDamagedStatus(id, result);
        // The expiry comes first and the time of receipt second, as StoreCertificateStatus put
        // them in the record. The ETag is not part of the record and comes from the index. Both
        // outputs are set after the last check, so a failed lookup leaves them as they were.
        item = {record.time, record.receivedDate, indexed->etag, record.maxAge};
        response = std::move(record.response);
        VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "FindCertificateStatus for " << HexBytes{id} << " : createTime "
                                 << item.m_creationTime << " validTill " << item.m_validTill << " etag " << item.m_etag;
        return vek::kOk;
    });
}

result_t CertRevokeCacheInKeyValueStorage::DropDamagedStatus(vek::bytes_view_t id, result_t damage) {
    VEK_TRACE_WARNING(Tracer()) << kHttpClientTag << "FindCertificateStatus for " << HexBytes{id}
                                << ": the stored answer is damaged and set aside: " << ResultCodeText{damage};
    m_ocspIndex.DeleteIndex(vek::ToBytes(id));
    // The damage shows in the trace alone; the caller gets the same code as for an id that has no
    // index entry.
    return vek::kNotFound;
}

result_t CertRevokeCacheInKeyValueStorage::StoreCertificateStatus(vek::bytes_view_t id, vek::bytes_view_t response,
                                                                  DateTime validTill, DateTime creationTime,
                                                                  vek::string_view_t etag, std::uint32_t maxAge) {
    VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "StoreCertificateStatus " << HexBytes{id}
                              << " expire : " << validTill << " create: " << creationTime << " etag " << etag
                              << " maxAge " << maxAge;
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        const OCSPRecord record{
            .time = validTill, .receivedDate = creationTime, .response = vek::ToBytes(response), .maxAge = maxAge};
        vek::bytes_t bytes;
        // Serialised before the index is involved, so a record that cannot be encoded changes
        // neither index nor storage.
        VEK_CHECK_RESULT(m_persistence.serializer->Serialize(&record, vek::kDescriptorOf<OCSPRecord>,
                                                             m_services.Allocator().get(), bytes));
        // The write is a callback that returns its result, which lets the index place it among its
        // own steps and learn of a failure.
        m_ocspIndex.AddIndex({vek::ToBytes(id), validTill, KeptEtag(Tracer(), etag)},
                             [&] { return m_persistence.storage->SetValue(id, bytes); });
    });
}

result_t CertRevokeCacheInKeyValueStorage::DeleteCertificateStatus(vek::bytes_view_t id) {
    const result_t result = vek::Guard(Tracer(), kHttpClientTag, [&] { m_ocspIndex.DeleteIndex(vek::ToBytes(id)); });
    // Traced outside the guard, so that a failed deletion is logged with its code too.
    VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "DeleteCertificateStatus for " << HexBytes{id} << ": "
                             << ResultCodeText{result};
    return result;
}

// The mutex is not recursive: an operation must not call Construct or another method that uses
// WithFolder. The guard is outermost, so when something throws, the impersonation is restored
// first, then the mutex is released, and then the exception becomes a result. Operations may
// return a result or nothing; the return below passes on either.
result_t CertRevokeCacheInKeyValueStorage::WithFolder(auto operation) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        const std::lock_guard lock(m_folderMutex);
        const vek::security::ScopedRevertToSelf asProcess;
        m_folder.Prepare();
        return operation();
    });
}

result_t CertRevokeCacheInKeyValueStorage::FindCRLFile(vek::string_view_t url, vek::wstring_t& path,
                                                       CrlCacheItem& item) {
    return WithFolder([&] {
        // The name derived from the URL is both the file's name and its key in the index, so
        // storing, finding, updating and deleting must all derive it in the same way.
        const vek::wstring_t name = CrlFolder::FileNameOf(url);
        // An index entry alone is not enough: the file is probed first, and its failure is
        // returned as it is.
        if (const result_t result = m_folder.Probe(name); vek::Failed(result)) {
            VEK_TRACE_WARNING(Tracer()) << kHttpClientTag << "Cant find CRL file " << m_folder.PathOf(name) << ": "
                                        << ResultCodeText{result};
            return result;
        }
        const auto indexed = m_crlIndex.FindIndex(name);
        VEK_REQUIRE(indexed, vek::kNotFound, "find index for ", name);

        path = m_folder.PathOf(name);
        item = {indexed->expireOn, indexed->startTime, indexed->etag, indexed->maxAge};
        VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "Found CRLFile for " << MaskUrl(url) << " at " << path
                                  << ": m_creationTime " << item.m_creationTime << " m_validTill " << item.m_validTill
                                  << " m_maxAge " << item.m_maxAge;
        return vek::kOk;
    });
}

result_t CertRevokeCacheInKeyValueStorage::DeleteCRLFile(vek::string_view_t url) {
    return WithFolder([&] {
        VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "DeleteCRLFile for " << MaskUrl(url);
        m_crlIndex.DeleteIndex(CrlFolder::FileNameOf(url));
    });
}

result_t CertRevokeCacheInKeyValueStorage::StoreCRLFile(vek::string_view_t url, DateTime nextUpdate,
                                                        DateTime currentTime, vek::string_view_t etag,
                                                        std::uint32_t maxAge, ICachedCrlIo* file) {
    return WithFolder([&] {
        VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "StoreCRLFile for " << MaskUrl(url)
                                 << " nextUpdate : " << nextUpdate << " currentTime : " << currentTime << " etag "
                                 << etag << " maxAge " << maxAge;
        // Checked before the index is touched, since the callback below uses the pointer without a
        // test.
        VEK_REQUIRE(file, vek::kInvalidArgument);
        const CRLIndexItem item{CrlFolder::FileNameOf(url), nextUpdate, currentTime, KeptEtag(Tracer(), etag), maxAge};
        // For a CachedCrlIo, Commit renames the finished download to its final name. If that
        // fails, the download stays under its temporary name and its own destructor removes it.
        m_crlIndex.AddIndex(item, [&] { return file->Commit(m_folder.PathOf(item.id)); });
    });
}

result_t CertRevokeCacheInKeyValueStorage::UpdateCRLStartTime(vek::string_view_t url, DateTime startTime,
                                                              std::optional<std::uint32_t> maxAge) {
    return WithFolder([&] {
        VEK_TRACE_INFO(Tracer()) << kHttpClientTag << "UpdateCRLStartTime for " << MaskUrl(url) << ": " << startTime
                                 << " maxAge " << maxAge.value_or(UINT32_MAX);
        const vek::wstring_t name = CrlFolder::FileNameOf(url);
        // An entry whose file is gone is not refreshed; the failed probe ends the update.
        VEK_CHECK_RESULT(m_folder.Probe(name), "IsFile ", m_folder.PathOf(name));
        m_crlIndex.UpdateIndex(name, [&](CRLIndexItem& item) {
            item.startTime = startTime;
            // Without a new age the old one stays: 3600 remains 3600 for no value, and becomes 60
            // for 60. The expiry and the ETag are left alone. The trace above shows a missing age
            // as UINT32_MAX.
            item.maxAge = maxAge.value_or(item.maxAge);
        });
    });
}

result_t CertRevokeCacheInKeyValueStorage::GetCrlFilesLocation(vek::wstring_t& folder) {
    // Gives the folder for unfinished downloads, not the one of the stored lists. WithFolder has
    // prepared it by the time the caller gets the path.
    return WithFolder([&] { folder = m_folder.TemporaryPath(); });
}

result_t CertRevokeCacheInKeyValueStorage::IsItPossibleToMakeCrlRequestTo(vek::string_view_t url, DateTime now) {
    // A refusal is kFalse, not an error, so callers must compare with kOk. The empty id means that
    // CRL requests are told apart by URL alone.
    return vek::Guard(Tracer(), kHttpClientTag,
                      [&] { return m_crlRequests.IsItPossibleToMakeRequestTo(url, {}, now) ? vek::kOk : vek::kFalse; });
}

result_t CertRevokeCacheInKeyValueStorage::UpdateCrlRequestInfo(vek::string_view_t url, DateTime time) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "UpdateCrlRequestInfo " << MaskUrl(url) << ":  m_lastAccessTime "
                                  << time;
        m_crlRequests.UpdateRequestInfo(url, {}, time);
    });
}

result_t CertRevokeCacheInKeyValueStorage::IsItPossibleToMakeOcspRequestTo(vek::string_view_t url, vek::bytes_view_t id,
                                                                           DateTime now) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        // The id counts here as well as the URL, so the throttle can tell apart two certificates
        // asked of the same responder.
        return m_ocspRequests.IsItPossibleToMakeRequestTo(url, id, now) ? vek::kOk : vek::kFalse;
    });
}

result_t CertRevokeCacheInKeyValueStorage::UpdateOcspRequestInfo(vek::string_view_t url, vek::bytes_view_t id,
                                                                 DateTime time) {
    return vek::Guard(Tracer(), kHttpClientTag, [&] {
        VEK_TRACE_DEBUG(Tracer()) << kHttpClientTag << "UpdateOcspRequestInfo " << MaskUrl(url) << "; " << HexBytes{id}
                                  << ":  m_lastAccessTime " << time;
        // Must be given the same URL and id as the check, or the check will not find this request.
        m_ocspRequests.UpdateRequestInfo(url, id, time);
    });
}

}  // namespace wirehub::revocation
