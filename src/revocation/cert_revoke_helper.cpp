/*
 * Stands between the revocation checks and the persistent cache. The two TryToFind methods load a
 * kept OCSP response or CRL, parse it anew and return it only while it is in time; what cannot be
 * read is deleted and reported as absent, so callers carry on as if nothing had been kept. The
 * Store methods write answers back, and UpdateOSCPStartTime gives an entry a new start without
 * changing its content. IsItPossibleToUpdateRevokationInfo tells when a valid entry is due for
 * renewal, and ShouldUpdateLastAccessTime whether a request counts as an access.
 */
#include "revocation/cert_revoke_helper.h"

#include <wirehub/network_info.h>

#include "revocation/crl.h"
#include "revocation/limits.h"
#include "revocation/trace_tag.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/io/file_io.h"
#include "vek/network/mask_url.h"
#include "vek/security/impersonation.h"
#include "vek/text/utf.h"
#include "vek/trace/trace.h"

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const CrlCacheItem& item) noexcept {
    return stream << " m_validTill " << item.m_validTill << " m_creationTime " << item.m_creationTime << " m_etag '"
                  << item.m_etag << "' m_maxAge " << item.m_maxAge;
}

namespace revocation {
namespace {

using vek::datetime::DateTime;
using vek::trace::HexBytes;

/// A kept list is read within the bound of a download: a larger one was not downloaded.
vek::objptr_t<vek::IIO> OpenCrlFile(vek::wstring_view_t path) {
    // CrlFolder::Prepare makes the folder as the process, so the file is opened under the same
    // identity and not under that of an impersonated user.
    const vek::security::ScopedRevertToSelf asProcess;
    auto file = vek::system::OpenFileIo(vek::text::Utf16ToUtf8(path), platform::FileAccess::kRead,
                                        platform::FileDisposition::kOpenExisting);
    std::uint64_t size = 0;
    VEK_CHECK_RESULT(file->GetSize(size));
    // Checked before the content is read. A failure ends in the handler of
    // TryToFindCRLListInCache, which deletes the list.
    VEK_REQUIRE(size <= kMostCrlBytes, vek::kInvalidSize, "CRL file of ", size, " bytes");
    return file;
}

}  // namespace

// Has three ways to return nothing: a miss, an expired entry, which stays in the cache, and an
// exception, after which the entry is deleted. The handler belongs to the whole function, so it
// can use the parameters but none of the locals.
std::optional<Cached<CertRevokeStatus>> CertRevokeHelper::TryToFindCertificateInCache(
    OCSP_CERTID* id, vek::bytes_view_t key, const Subject& subject, STACK_OF(X509) * signers) const try {
    vek::bytes_t response;
    CrlCacheItem item;
    const vek::result_t result = m_cache->FindCertificateStatus(key, response, item);
    if (IsCacheMiss(result)) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "TryToFindCertificateInCache: " << HexBytes{key} << ": not found";
        return {};
    }
    // A failure other than a miss throws, and so costs the entry its place in the cache.
    VEK_CHECK_RESULT(result, "TryToFindCertificateInCache failed ", HexBytes{key});

    // The status is worked out again from the kept response, for this subject and these signers.
    const OcspAnswer answer = ConvertOcspStatus(Tracer(), response, id, subject, signers);
    // The earlier limit wins: if the cache says 14:00 and the response 12:00, the entry ends at
    // 12:00.
    item.m_validTill = std::min(item.m_validTill, answer.validTill);
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "TryToFindCertificateInCache: " << HexBytes{key} << ": "
                             << answer.status << ": valid till " << answer.validTill << ": valid till from cache "
                             << item.m_validTill << ": etag " << item.m_etag;
    // Measured against the subject's time, not the clock. The exact moment of m_validTill still
    // counts as valid.
    if (subject.time > item.m_validTill) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "Certificate status found but EXPIRED: " << subject.time << " > "
                                 << item.m_validTill;
        return {};
    }
    return {{answer.status, std::move(item)}};
} catch (...) {
    vek::ManageException(m_tracer, kHttpClientTag);
    m_cache->DeleteCertificateStatus(key);
    return {};
}

// Asks whether a kept answer outweighs the one just received, and returns it only if StandsOver
// says so. Unlike TryToFindCertificateInCache it does not delete an entry that fails to convert,
// and it does not apply the cache's own m_validTill.
std::optional<OcspAnswer> CertRevokeHelper::FindNewerCachedAnswer(OCSP_CERTID* id, vek::bytes_view_t key,
                                                                  const Subject& subject, STACK_OF(X509) * signers,
                                                                  const OcspAnswer& answer) const {
    vek::bytes_t response;
    CrlCacheItem item;
    if (vek::Failed(m_cache->FindCertificateStatus(key, response, item)))
        return {};
    // One that no longer verifies, such as a good answer past its time, has nothing to say.
    std::optional<OcspAnswer> cached;
    // The guard gets no tracer because a failure here is an expected outcome, which the line below
    // reports at info level.
    if (const vek::result_t result =
            vek::Guard(static_cast<vek::ITracer*>(nullptr),
                       [&] { cached = ConvertOcspStatus(Tracer(), response, id, subject, signers); });
        vek::Failed(result)) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "Cached answer " << HexBytes{key}
                                 << " does not stand: " << vek::trace::ResultCodeText{result};
        return {};
    }
    // The order of the arguments matters: the cached answer is the one asked about, the new one is
    // what it is held against.
    if (!StandsOver(cached->IssuedAt(), cached->status, answer.IssuedAt(), answer.status))
        return {};
    VEK_TRACE_WARNING(m_tracer) << kHttpClientTag << "Cached answer " << HexBytes{key} << " of " << cached->thisUpdate
                                << ": " << OcspStatusToText(cached->status) << " stands over the answer of "
                                << answer.thisUpdate << ": " << OcspStatusToText(answer.status);
    return cached;
}

// An unknown status is not kept, yet the result is kOk, so success does not prove that something
// was stored. An earlier entry under the key stays as it is.
vek::result_t CertRevokeHelper::StoreCertificateStatus(vek::bytes_view_t response, vek::bytes_view_t key,
                                                       const OcspAnswer& answer, DateTime now, vek::string_view_t etag,
                                                       std::uint32_t maxAge) const {
    if (answer.status == CertRevokeStatus::kUnknown)
        return vek::kOk;
    return m_cache->StoreCertificateStatus(key, response, answer.validTill, now, etag, maxAge);
}

// The same staple can arrive again and again, so an identical one is written only once the entry
// is due. Take one valid till 14:00 and stored at 10:00: at 11:00 it is skipped, at 12:30 it is
// past the half and stored again, and it is next due after 13:15. Skipping also keeps the entry's
// etag and maxAge, which a write replaces with an empty one and 0.
vek::result_t CertRevokeHelper::StoreStaple(vek::bytes_view_t response, vek::bytes_view_t key, const OcspAnswer& answer,
                                            DateTime now) const {
    vek::bytes_t stored;
    CrlCacheItem item;
    if (vek::Succeeded(m_cache->FindCertificateStatus(key, stored, item)) && std::ranges::equal(stored, response) &&
        !IsItPossibleToUpdateRevokationInfo(now, item))
        return vek::kOk;
    return StoreCertificateStatus(response, key, answer, now, {}, 0);
}

// Reads the entry and stores it again with a new creation time, which restarts the period that
// IsItPossibleToUpdateRevokationInfo halves; the end of validity does not move. The guard turns
// exceptions into a result, as noexcept demands, and a missing entry comes back as a failure.
vek::result_t CertRevokeHelper::UpdateOSCPStartTime(vek::bytes_view_t key, DateTime creationTime,
                                                    std::optional<std::uint32_t> maxAge) const noexcept {
    return vek::Guard(m_tracer, kHttpClientTag, [&] {
        VEK_TRACE_NOTICE(m_tracer) << kHttpClientTag << "UpdateOSCPStartTime " << HexBytes{key} << ": maxAge "
                                   << maxAge.value_or(UINT32_MAX);
        vek::bytes_t response;
        CrlCacheItem item;
        VEK_CHECK_RESULT(m_cache->FindCertificateStatus(key, response, item));
        // An absent maxAge keeps the stored one, while a given 0 replaces it and so removes that
        // limit.
        VEK_CHECK_RESULT(m_cache->StoreCertificateStatus(key, response, item.m_validTill, creationTime, item.m_etag,
                                                         maxAge.value_or(item.m_maxAge)));
    });
}

// An expired list is deleted here, where TryToFindCertificateInCache leaves an expired response in
// place.
std::optional<Cached<crypto::X509CrlPtr>> CertRevokeHelper::TryToFindCRLListInCache(vek::string_view_t url,
                                                                                    DateTime now) const try {
    vek::wstring_t path;
    CrlCacheItem item;
    const vek::result_t result = m_cache->FindCRLFile(url, path, item);
    if (IsCacheMiss(result)) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << " TryToFindCRLListInCache for " << vek::network::MaskUrl(url)
                                 << ": not found";
        return {};
    }
    VEK_CHECK_RESULT(result);

    crypto::X509CrlPtr crl = ReadCrl(Tracer(), OpenCrlFile(path).get(), "create crl from bio error ");
    // ReadCrl can come back empty without throwing; the check turns that into an exception, so
    // that the handler deletes the file.
    VEK_CHECK(crl, "The kept CRL cannot be read");
    // A CRL may lack a next update time, and then the limit kept in the cache stands alone.
    // Otherwise the earlier of the two counts.
    if (const auto nextUpdate = CRL_get_next_time(Tracer(), crl.get())) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << " GetNextUpdateTimeFromCrl validTill " << *nextUpdate;
        item.m_validTill = std::min(item.m_validTill, *nextUpdate);
    }
    if (item.m_validTill < now) {
        VEK_TRACE_INFO(m_tracer) << kHttpClientTag << " TryToFindCRLListInCache!: CRL EXPIRED currentTime " << now
                                 << " > trueValidTill " << item.m_validTill;
        m_cache->DeleteCRLFile(url);
        return {};
    }
    return {{std::move(crl), std::move(item)}};
} catch (const std::exception&) {
    // A kept list that cannot be read is set aside, as if it had never been kept.
    vek::ManageException(m_tracer, kHttpClientTag);
    m_cache->DeleteCRLFile(url);
    return {};
}

// An entry is due after half of its life or after its maxAge, whichever comes first. Created at
// 10:00 and valid till 14:00 it is due after 12:00; with a maxAge of 3600 it is due after 11:00.
bool CertRevokeHelper::IsItPossibleToUpdateRevokationInfo(DateTime now, const CrlCacheItem& item) const {
    const DateTime halfPeriod = item.m_creationTime + (item.m_validTill - item.m_creationTime) / 2;
    // Without a maxAge the minimum below has to fall on halfPeriod, which needs kInvalidDateTime
    // to compare later than real dates.
    const DateTime maxAgeTime = item.m_maxAge != 0 ? item.m_creationTime + std::chrono::seconds(item.m_maxAge)
                                                   : vek::datetime::kInvalidDateTime;
    const bool due = now > std::min(halfPeriod, maxAgeTime);
    VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "IsItPossibleToUpdateRevokationInfo currentTime " << now
                              << "; creationTime " << item.m_creationTime << "; validTill " << item.m_validTill
                              << "; halfPeriod " << halfPeriod << "; maxAgeTime " << maxAgeTime << " : "
                              << (due ? "true" : "false");
    return due;
}

// A recorded access makes RequestThrottle hold back the next request, so a cancelled request or a
// missing network, which say nothing about the endpoint, must not count. Successes and the
// remaining failures do.
bool CertRevokeHelper::ShouldUpdateLastAccessTime(vek::result_t result) const {
    if (result == vek::kOperationCancelled) {
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << " request was cancelled. ignoring last access time ";
        return false;
    }
    // The network is asked about only after a failure.
    if (vek::Failed(result) && IsOffline()) {
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << " no network connection. ignoring last access time ";
        return false;
    }
    return true;
}

// Answers true only when a provider positively reports no connection. With no provider, or one
// that fails, the machine counts as online, and a failed request then counts as an access.
bool CertRevokeHelper::IsOffline() const {
    const auto network = vek::TryGetInterface<INetworkInfoProvider>(Locator());
    if (!network)
        return false;
    ConnectionStatus status{};
    if (const vek::result_t result = network->GetNetworkStatus(status); vek::Failed(result)) {
        VEK_TRACE_DEBUG(m_tracer) << kHttpClientTag << "GetNetworkStatus returned error "
                                  << vek::trace::ResultCodeText{result};
        return false;
    }
    VEK_TRACE_INFO(m_tracer) << kHttpClientTag << "GetNetworkStatus " << status;
    // The value-initialised status means no connection; any other value counts as online.
    return status == ConnectionStatus{};
}

}  // namespace revocation
}  // namespace wirehub
