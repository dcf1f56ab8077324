#pragma once

#include <vek/environment.h>
#include <vek/implements.h>
#include <wirehub/revocation_cache.h>

#include "crypto/loader.h"
#include "revocation/cache/crl_folder.h"
#include "revocation/cache/index.h"
#include "revocation/cache/request_throttle.h"

namespace wirehub::revocation {

/// OCSP answers in the host's key-value storage, and CRLs in files. The folder's lock comes before the CRL index's.
class CertRevokeCacheInKeyValueStorage final : public vek::Implements<ICertRevokeCache, ICertRevokeCacheConstruct> {
public:
    explicit CertRevokeCacheInKeyValueStorage(vek::IServiceLocator* locator);
    ~CertRevokeCacheInKeyValueStorage() override;

    vek::result_t FindCertificateStatus(vek::bytes_view_t id, vek::bytes_t& response, CrlCacheItem& item) override;
    vek::result_t StoreCertificateStatus(vek::bytes_view_t id, vek::bytes_view_t response, DateTime validTill,
                                         DateTime creationTime, vek::string_view_t etag, std::uint32_t maxAge) override;
    vek::result_t DeleteCertificateStatus(vek::bytes_view_t id) override;

    vek::result_t FindCRLFile(vek::string_view_t url, vek::wstring_t& path, CrlCacheItem& item) override;
    vek::result_t DeleteCRLFile(vek::string_view_t url) override;
    vek::result_t StoreCRLFile(vek::string_view_t url, DateTime nextUpdate, DateTime currentTime,
                               vek::string_view_t etag, std::uint32_t maxAge, ICachedCrlIo* file) override;
    vek::result_t UpdateCRLStartTime(vek::string_view_t url, DateTime startTime,
                                     std::optional<std::uint32_t> maxAge) override;
    vek::result_t GetCrlFilesLocation(vek::wstring_t& folder) override;

    vek::result_t IsItPossibleToMakeCrlRequestTo(vek::string_view_t url, DateTime now) override;
    vek::result_t UpdateCrlRequestInfo(vek::string_view_t url, DateTime time) override;
    vek::result_t IsItPossibleToMakeOcspRequestTo(vek::string_view_t url, vek::bytes_view_t id, DateTime now) override;
    vek::result_t UpdateOcspRequestInfo(vek::string_view_t url, vek::bytes_view_t id, DateTime time) override;

    vek::result_t Construct(vek::wstring_view_t crlFolder) override;

private:
    vek::ITracer* Tracer() const noexcept { return m_services.Tracer(); }
    vek::wstring_t Expand(vek::wstring_view_t path) const;
    CrlFolder ExpandFolder(vek::wstring_view_t folder) const;

    /// Runs an operation on files: guarded, under the folder's lock, as the process and with the folder prepared.
    vek::result_t WithFolder(auto operation);

    /// The lock that orders the changes of the indexes among the processes that share the folder; none where it cannot
    /// be had.
    platform::Descriptor LockShared() const;

    /// Sets a stored answer aside that cannot be read, as if it had never been stored.
    vek::result_t DropDamagedStatus(vek::bytes_view_t id, vek::result_t damage);

    const vek::ServiceLocatorHolder m_services;
    const crypto::CryptoSslLoader::Reference m_crypto;
    const vek::objptr_t<vek::IEnvironment> m_environment;
    const Persistence m_persistence;
    CertRevokeFacadeIndex<OCSPIndexItem> m_ocspIndex;
    CertRevokeFacadeIndex<CRLIndexItem> m_crlIndex;
    std::mutex m_folderMutex;
    CrlFolder m_folder;
    const vek::string_t m_sharedLockPath;
    /// The folder of the lock is made at the first change, whatever becomes of it.
    mutable std::once_flag m_sharedLockFolderMade;
    RequestThrottle m_crlRequests{m_services};
    RequestThrottle m_ocspRequests{m_services};
};

}  // namespace wirehub::revocation
