#pragma once

#include <wirehub/client_certificate.h>
#include <wirehub/http_types.h>
#include <wirehub/tls_config.h>

#include <functional>
#include <optional>

#include "tls/ca_store.h"
#include "vek/trace/stream.h"

namespace wirehub::tls {

struct CertificatesHandlerRequest {
    vek::string_view_t url;
    std::span<const CertificateChainEntry> chain;  ///< Leaf first.
    HttpMethod method = HttpMethod::kGet;
};

/// Has the last word on a server's chain: true accepts it. It is asked again when a further error comes to light.
using CertificatesHandler = std::function<bool(const CertificatesHandlerRequest&)>;

/// All that a client's configuration says about TLS. The two views are borrowed.
struct TlsSettings : TlsConfig {
    std::span<const CertificateBlob> caCertificates;
    ServerAuthenticationStrategy serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseCaCertificates;
    CertificatesHandler certificatesHandler;
    bool skipCheckCertSubject = false;

    /// The DER form of an extended key usage that the server's certificate must have.
    vek::bytes_view_t certificatePurposeOid;

    std::optional<ClientAuth> clientCertificateAuth;
    vek::objptr_t<IClientCertificateRequest> clientCertificateRequest;
};

/// A client's TLS settings in the forms that OpenSSL takes. It is built once, borrows nothing, and is then read by all
/// the client's requests.
class TlsPolicy {
public:
    /// Throws for a suite, a signature algorithm or a CA certificate that cannot be understood.
    TlsPolicy(vek::ITracer* tracer, TlsSettings settings);

    /// Its caCertificates is empty: they are in CaCertificates.
    const TlsSettings& Settings() const noexcept { return m_settings; }

    std::span<const int> SignatureAlgorithms() const noexcept { return m_signatureAlgorithms; }
    const vek::string_t& CurvesList() const noexcept { return m_curvesList; }
    const CaStore& CaCertificates() const noexcept { return m_caCertificates; }
    const vek::string_t& CypherList() const noexcept { return m_cypherList; }

    /// False when the client has chosen to believe any chain under any name.
    bool AuthenticatesServer() const noexcept;

    /// Equal for policies that accept the same servers.
    const Digest& TrustDigest() const noexcept { return m_trustDigest; }

    /// Equal for policies that present the same client certificate.
    const Digest& ClientIdentity() const noexcept { return m_clientIdentity; }

private:
    Digest MakeTrustDigest() const;
    Digest MakeClientIdentity() const;

    const crypto::CryptoSslLoader::Reference m_loader;
    TlsSettings m_settings;
    const std::vector<int> m_signatureAlgorithms;
    const vek::string_t m_curvesList;
    const CaStore m_caCertificates;
    const vek::string_t m_cypherList;
    const vek::bytes_t m_certificatePurposeOidData;
    const Digest m_trustDigest = MakeTrustDigest();
    const Digest m_clientIdentity = MakeClientIdentity();
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const TlsPolicy& policy);

}  // namespace wirehub::tls
