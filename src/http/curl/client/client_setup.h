#pragma once

#include <wirehub/http_client_config.h>

/// The interfaces through which a factory sets a client up before it hands it out. Their operations throw.
namespace wirehub::http_client {

struct IHttpClientServerAuthentication : vek::Interface<0x8443ffa7> {
    virtual void ApplyClientConfig(IHttpConnectionObserver* observer, ICustomDnsResolver* resolver,
                                   ICertificateHandler* handler, bool checkCertificateRevocation,
                                   HttpProtocolVersion httpVersion, std::uint32_t proxyAuthorizationFlags,
                                   bool useLocalSslSessionCache) = 0;
    virtual void DisableServerCertificateCheckOnEmptyCaCertificates() = 0;

    /// kNotSupported when the strategy asks for the trust service and the host has none.
    virtual vek::result_t SetServerAuthenticationStrategy(ServerAuthenticationStrategy strategy) = 0;
};

struct IHttpClientCertificates2 : vek::Interface<0x3f21b4af> {
    virtual void SetCaCertificateInfo(std::span<const CertificateBlob> certificates) = 0;
    virtual void SetClientAuth(const ClientAuth& auth) = 0;
};

}  // namespace wirehub::http_client
