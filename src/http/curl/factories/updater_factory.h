#pragma once

#include <map>

#include "http/curl/factories/advanced_factory.h"

namespace wirehub::http_client {

/// The curl-based factory with the current interfaces. It has its clients made by inner factories, one for each pair of
/// connection limit and impersonation strategy, so that clients with equal needs share a thread and its connections.
class AdvancedHttpClientFactoryForUpdaterImpl final
    : public vek::Implements<IHttpClientFactory, IHttpClientFactory2, IHttpClientFactory3, ISubComponentVersion,
                             IHttpClientFactoryConstruct> {
public:
    explicit AdvancedHttpClientFactoryForUpdaterImpl(vek::IServiceLocator* locator) : m_host(locator) {}
    ~AdvancedHttpClientFactoryForUpdaterImpl() override;

    vek::result_t CreateHttpClient(const HttpClientConfigBase& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsyncWithEndpoint** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) override;
    vek::result_t GetVersionString(SubComponent component, vek::string_view_t& version) override;
    vek::result_t Construct(const HttpClientFactorySettings& settings) override;

private:
    using InnerFactory = vek::objptr_t<AdvancedHttpClientFactoryImpl>;

    vek::objptr_t<HttpClientImpl> CreateClient(HttpClientConfig config);
    InnerFactory ChooseFactory(const HttpClientConfig& config);
    InnerFactory MakeFactory(const HttpClientConfig& config) const;
    void ApplyConnectionSettings(HttpClientImpl& client, const HttpClientConfig& config) const;
    void ApplyServerAuthentication(HttpClientImpl& client, const HttpClientConfig& config) const;

    const vek::ServiceLocatorHolder m_host;
    vek::ITracer* const m_tracer = m_host.Tracer();

    std::mutex m_mutex;  ///< Guards the two below.
    HttpClientFactorySettings m_settings;
    std::map<std::pair<std::uint32_t, ImpersonationStrategy>, InnerFactory> m_factories;
};

}  // namespace wirehub::http_client
