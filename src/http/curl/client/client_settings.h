#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/http_client_deprecated.h>

#include "http/curl/tls/tls_settings.h"

namespace wirehub::http_client {

/// The host's name services; any of them may be null.
struct CustomDnsServices {
    CustomDnsServices() = default;

    /// Finds the asynchronous forms of `client` when the host's feature flag asks for them.
    /// Throws when it has only the first of the two.
    CustomDnsServices(vek::IServiceLocator* locator, vek::ITracer* tracer, IHostResolver2* client);

    bool IsAsynchronous() const noexcept { return asyncDnsClient && !customResolver; }

    vek::objptr_t<IHostResolver2> dnsClient;
    vek::objptr_t<ICustomDnsResolver> customResolver;
    vek::objptr_t<IAsyncSystemResolver> asyncResolver;
    vek::objptr_t<IAsyncDnsClient> asyncDnsClient;
};

/// What a client is set to. Each request starts with a copy, and may change its copy.
struct ClientSettings {
    HttpProtocolVersion httpVersion = HttpProtocolVersion::kHttp11;
    bool keepAlive = true;
    std::uint32_t keepAliveIdleMs = 60'000;
    vek::string_t acceptEncoding;
    std::uint32_t redirectProtocols = redirect_protocols::kAll;
    vek::objptr_t<IHttpConnectionObserver> connectionObserver;

    CustomDnsServices dns;
    bool useDnsClientForProxy = false;
    bool disableFallbackToSystemDnsResolver = false;

    std::optional<ProxySettings> customProxySettings;
    std::uint32_t proxyAuthorizationFlags = proxy_authorization::kAll;

    /// Never changed in place: a setter replaces it.
    std::shared_ptr<const CurlTlsSettings> tls = std::make_shared<CurlTlsSettings>();
    bool checkCertificateRevocation = false;
    std::optional<CheckPolicy> revocationPolicy;
    bool useLocalSslSessionCache = false;
};

}  // namespace wirehub::http_client
