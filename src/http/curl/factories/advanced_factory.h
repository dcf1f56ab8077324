#pragma once

#include <wirehub/http_client_factory.h>

#include "http/curl/factories/factory_core.h"

namespace wirehub::http_client {

class HttpClientImpl;

/// Makes every configurable curl-based client. Its clients share one processing thread, and ask the host's proxy
/// provider unless they have proxy settings of their own.
class AdvancedHttpClientFactoryImpl final
    : public vek::Implements<IHttpClientFactoryOld, IAdvancedHttpClientFactoryOld, IHttpClientFactoryConstruct,
                             IAdvancedHttpClientFactoryOld2, vek::IShutdown> {
public:
    /// Throws 0x80000042 when libcurl refuses the limit of connections.
    explicit AdvancedHttpClientFactoryImpl(vek::IServiceLocator* locator,
                                           ImpersonationStrategy strategy = ImpersonationStrategy::kNone,
                                           std::uint32_t maximumConnections = kUnlimitedConnections);
    ~AdvancedHttpClientFactoryImpl() override;

    vek::result_t CreateOldClientWithoutProxySupport(IHttpClient** client) override;
    vek::result_t SetProxySettings(const CurlProxyRecord&) override { return vek::kInvalidState; }
    vek::result_t SetErrorHandler(IHttpErrorHandler*) override { return vek::kInvalidState; }
    vek::result_t CreateClient(vek::clsid_t factoryClassId, IHttpClient** client) override;
    vek::result_t Construct(const HttpClientFactorySettings& settings) override;
    vek::result_t CreateClient(const TlsConfigOld& config, IHttpClient** client) override;
    vek::result_t CreateQvInfrastructureCompatibleHttpClient(IHttpClient** client) override;
    vek::result_t Shutdown() override { return vek::kOk; }

    /// A client with the flags, the name services, the proxy and most TLS settings of `config`. Throws.
    vek::objptr_t<HttpClientImpl> CreateConfiguredClient(const HttpClientConfig& config);

private:
    vek::objptr_t<HttpClientImpl> CreateClient2(const HttpClientConfig& config);
    vek::objptr_t<IHostResolver2> ChooseDnsClient(DnsResolverSelector selector, bool required) const;

    FactoryCore m_core;
    vek::IServiceLocator* const m_locator = m_core.Host().Locator();
    vek::ITracer* const m_tracer = m_core.Host().Tracer();
    const vek::objptr_t<IProxySettingsProvider> m_proxyProvider =
        vek::TryGetInterface<IProxySettingsProvider>(m_locator);
};

}  // namespace wirehub::http_client
