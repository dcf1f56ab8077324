#pragma once

#include <wirehub/client_certificate.h>
#include <wirehub/dns_client.h>
#include <wirehub/http_callbacks.h>
#include <wirehub/http_types.h>
#include <wirehub/proxy_settings.h>
#include <wirehub/revocation.h>
#include <wirehub/tls_config.h>

#include <optional>

/// How a host describes the client it wants. Views and plain pointers need to live only during the create call.
namespace wirehub::http_client {

enum class HttpProtocolVersion : std::uint32_t { kHttp11 = 0, kHttp2 = 1 };

enum class MultiplexingSupport : std::uint32_t { kNone = 0, kHttp2 = 1 };

/// Whose identity logs in to proxies and servers that take the current user's.
enum class ImpersonationStrategy : std::uint32_t {
    kNone = 0,                 ///< The user whom the host's impersonation services name, if any.
    kAsCurrentThreadUser = 1,  ///< The user of the thread that makes the client.
};

inline constexpr std::uint32_t kUnlimitedConnections = 0xffffffff;

struct HttpClientConfigBase : TlsConfig {
    /// The only roots that are trusted.
    std::span<const CertificateBlob> caCertificates;

    HttpProtocolVersion httpProtocolVertion = HttpProtocolVersion::kHttp11;
    MultiplexingSupport multiplexingSupport = MultiplexingSupport::kNone;  ///< Only traced.
    ServerAuthenticationStrategy serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseCaCertificates;

    /// In milliseconds; 0 switches keep-alive off.
    std::optional<std::uint32_t> connectionIdleTimeout;

    /// Curl-based clients of one factory with the same limit share it. The engine has no limit.
    std::uint32_t maximumConnections = kUnlimitedConnections;

    std::uint32_t redirectProtocols = redirect_protocols::kAll;
    IHttpConnectionObserver* connectionObserver = nullptr;
    ICertificateHandler* certificateHandler = nullptr;
    ICustomDnsResolver* dnsResolver = nullptr;
    ImpersonationStrategy impersonationStrategy = ImpersonationStrategy::kNone;
    std::uint32_t proxyAuthorizationFlags = proxy_authorization::kAll;
};

struct HttpClientConfig2 : HttpClientConfigBase {
    static constexpr std::uint32_t kReportHttpsErrors = 1;
    static constexpr std::uint32_t kReportVlxVerdicts = 2;

    std::uint32_t flags = 0;
};

struct HttpClientConfig : HttpClientConfigBase {
    /// The bits of http_client_flags. kUseLocalSslSessionCache also gives a curl-based client connections and a
    /// processing thread of its own.
    std::uint64_t flags = http_client_flags::kDefault;

    DnsResolverSelector dnsResolverSelector = DnsResolverSelector::kDefault;

    /// The DER form of an extended key usage that the server's certificate must have; empty for none.
    vek::bytes_view_t certOid;

    /// When present, the proxy provider is not asked.
    std::optional<ProxySettings> proxySettings;

    std::optional<CheckPolicy> certificateRevocationCheckPolicy;
    std::optional<ClientAuth> clientCertificateAuth;

    /// The curl-based factories refuse it.
    vek::objptr_t<IClientCertificateRequest> clientCertificateRequest;
};

/// The whole configuration of the deprecated factories.
struct TlsConfigOld {
    vek::vector_t<SignatureAlgorithm> serverCertificateSignatureAlgorithms;
    vek::vector_t<CipherSuite> cypherSuites;
    std::uint32_t certificateRsaPublicKeySize = 0;
    TlsVersion supportedTlsVersion = TlsVersion::kTls10;
};

enum class SystemDnsResolverStrategy : std::uint8_t {
    kDefault = 0,
    kUseSystemDnsResolver = 1,

    /// Clients must find the host's DNS client in the service locator, and ask it about proxies too.
    kDontUseSystemDnsResolver = 2,
};

struct HttpClientFactorySettings {
    SystemDnsResolverStrategy useSystemDnsResolver = SystemDnsResolverStrategy::kUseSystemDnsResolver;

    /// How long the engine keeps an unused connection, in milliseconds.
    std::optional<std::uint32_t> cachedConnectionIdleTimeout;
};

}  // namespace wirehub::http_client
