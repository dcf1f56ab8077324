#pragma once

#include <wirehub/revocation_cache.h>

#include "crypto/loader.h"
#include "revocation/ocsp.h"
#include "vek/object/services.h"
#include "vek/trace/stream.h"

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const CrlCacheItem& item) noexcept;

namespace revocation {

template <class T>
struct Cached {
    T value;
    CrlCacheItem item;
};

/// The cache as a check sees it: nothing comes out that has expired, and no OCSP answer that does not verify.
/// It has no state of its own, and copies are cheap.
class CertRevokeHelper {
public:
    CertRevokeHelper(vek::IServiceLocator* locator, vek::ITracer* tracer, ICertRevokeCache* cache)
        : m_locator(locator), m_tracer(tracer), m_cache(cache) {}

    /// An answer that cannot be used is deleted. `signers` are those of ListSigners.
    std::optional<Cached<CertRevokeStatus>> TryToFindCertificateInCache(OCSP_CERTID* id, vek::bytes_view_t key,
                                                                        const Subject& subject,
                                                                        STACK_OF(X509) * signers) const;

    /// The answer that the cache holds about the certificate when it stands over `answer`: when it is newer, or when
    /// both were said at once and it alone says Revoked. A replayed older answer must not undo a later one.
    std::optional<OcspAnswer> FindNewerCachedAnswer(OCSP_CERTID* id, vek::bytes_view_t key, const Subject& subject,
                                                    STACK_OF(X509) * signers, const OcspAnswer& answer) const;

    /// An unknown status is not stored.
    vek::result_t StoreCertificateStatus(vek::bytes_view_t response, vek::bytes_view_t key, const OcspAnswer& answer,
                                         vek::datetime::DateTime now, vek::string_view_t etag,
                                         std::uint32_t maxAge) const;

    /// A server sends the same staple at every handshake, and it is written only when that changes something.
    vek::result_t StoreStaple(vek::bytes_view_t response, vek::bytes_view_t key, const OcspAnswer& answer,
                              vek::datetime::DateTime now) const;

    vek::result_t UpdateOSCPStartTime(vek::bytes_view_t key, vek::datetime::DateTime creationTime,
                                      std::optional<std::uint32_t> maxAge) const noexcept;

    /// The list is not verified. One that has expired is deleted.
    std::optional<Cached<crypto::X509CrlPtr>> TryToFindCRLListInCache(vek::string_view_t url,
                                                                      vek::datetime::DateTime now) const;

    /// Whether an entry is due for refresh: past half of its life, or past the server's max-age.
    bool IsItPossibleToUpdateRevokationInfo(vek::datetime::DateTime now, const CrlCacheItem& item) const;

    /// Whether a download that ended with `result` counts for the throttle. It does not when the server had no chance.
    bool ShouldUpdateLastAccessTime(vek::result_t result) const;

    vek::IServiceLocator* Locator() const noexcept { return m_locator.get(); }
    vek::ITracer* Tracer() const noexcept { return m_tracer.get(); }
    ICertRevokeCache& Cache() const noexcept { return *m_cache; }

private:
    bool IsOffline() const;

    const crypto::CryptoSslLoader::Reference m_crypto;
    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ICertRevokeCache> m_cache;
};

}  // namespace revocation
}  // namespace wirehub
