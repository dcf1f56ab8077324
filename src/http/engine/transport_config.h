#pragma once

#include <wirehub/http_client_config.h>
#include <wirehub/proxy_async_provider.h>

#include "tasks/deadline.h"
#include "tls/tls_policy.h"

namespace wirehub::http::engine {

struct ConnectionPoolSettings {
    std::uint64_t m_connectionStaleTimeout = 118'000;
};

/// One client, for its whole life. Its views need to live only until the client is made.
/// The callbacks run on the client's thread.
struct HttpTransportConfig : tls::TlsSettings {
    http_client::HttpProtocolVersion httpVersion = http_client::HttpProtocolVersion::kHttp11;
    http_client::ImpersonationStrategy proxyImpersonationStrategy =
        http_client::ImpersonationStrategy::kAsCurrentThreadUser;
    tasks::TimeoutMs connectionIdleTimeout;

    /// Asked first; an empty answer leaves the name to the other resolvers.
    vek::objptr_t<IAsyncDnsClient> customDnsResolver;

    /// Takes the place of the locator's.
    vek::objptr_t<proxy_settings_provider::IProxySettingsProvider> customProxySettingsProvider;

    std::uint32_t proxyAuthorizationFlags = proxy_authorization::kAll;
    std::function<void(ConnectionState, const ConnectionInfo2&)> connectionObserver;

    /// Sets up each new connection's context in place of the module, verification included.
    std::function<void(SSL_CTX*)> sslContextCallback;

    ConnectionPoolSettings connectionPoolSettings;

    /// The bits of http_client_flags.
    std::uint32_t flags = http_client_flags::kDefault;

    DnsResolverSelector dnsResolverSelector = DnsResolverSelector::kDefault;

    /// The size of the pieces in which bodies are sent and received.
    std::optional<std::uint32_t> internalSendBufferSize;
    std::optional<std::uint32_t> internalReceiveBufferSize;

    std::uint32_t supportedRedirectProtocols = redirect_protocols::kAll;
    std::optional<CheckPolicy> certificateRevocationCheckPolicy;

    bool HasFlag(std::uint32_t flag) const noexcept { return flags & flag; }
};

/// A configuration with its TLS settings in the forms that OpenSSL takes. It borrows nothing and never changes.
struct ConfigEx : HttpTransportConfig {
    /// Throws what TlsPolicy throws.
    ConfigEx(vek::ITracer* tracer, const HttpTransportConfig& config);

    std::shared_ptr<const tls::TlsPolicy> tlsPolicy;

    /// `caCertificates` is empty, because the policy has taken them over.
    std::size_t caCertificateCount;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ConfigEx& config) noexcept;

}  // namespace wirehub::http::engine
