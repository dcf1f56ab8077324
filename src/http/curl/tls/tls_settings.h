#pragma once

#include <wirehub/http_client_deprecated.h>

#include "tls/ca_store.h"
#include "tls/vlx_certificates_checker.h"

namespace wirehub::http_client {

/// What a client asks of a TLS server, and shows to it.
struct CurlTlsSettings {
    bool HasCaCertificates() const noexcept { return caCertificates && !caCertificates->IsEmpty(); }
    bool HasHandler() const noexcept { return httpsCertificateHandler || certificateHandler; }
    bool HasTrustService() const noexcept { return vlxChecker && vlxChecker->HasVerifier(); }

    /// To be called after a change.
    void UpdateDigest();

    TlsVersion supportedTlsVersion = TlsVersion::kTls10;
    vek::string_t cipherList;
    vek::string_t supportedGroups;
    std::vector<int> signatureAlgorithms;
    std::uint32_t minimumRsaKeySize = 0;
    std::uint32_t minimumEcdsaKeySize = 0;
    vek::bytes_t leafCertificateOid;
    bool disableSubjectCheck = false;

    std::shared_ptr<const tls::CaStore> caCertificates;
    bool serverCertificateCheckOnEmptyCaCertificates = true;
    std::shared_ptr<const tls::VlxCertificatesChecker> vlxChecker;
    vek::objptr_t<IHttpsCertificateHandler> httpsCertificateHandler;  ///< Asked in place of the next.
    vek::objptr_t<ICertificateHandler> certificateHandler;

    std::optional<ClientAuth> clientAuth;

    /// Equal for settings that accept the same servers and present the same certificate.
    tls::Digest digest{};
};

}  // namespace wirehub::http_client
