#pragma once

#include <vek/implements.h>
#include <wirehub/http_client_factory.h>

#include "vek/object/services.h"

namespace wirehub::http_client {

/// Draws once between the engine's factory and the curl-based one, and passes everything on to it. It prefers a factory
/// that the host offers under the class id. Called from any thread.
class HttpFactorySelectorForDeprecatedFactory final
    : public vek::Implements<IHttpClientFactoryOld, IAdvancedHttpClientFactoryOld, IAdvancedHttpClientFactoryOld2,
                             IHttpClientFactoryConstruct, vek::IShutdown> {
public:
    explicit HttpFactorySelectorForDeprecatedFactory(vek::IServiceLocator* locator);
    ~HttpFactorySelectorForDeprecatedFactory() override;

    vek::result_t CreateOldClientWithoutProxySupport(IHttpClient** client) override {
        return m_factory->CreateOldClientWithoutProxySupport(client);
    }

    vek::result_t SetProxySettings(const CurlProxyRecord& proxy) override { return m_factory->SetProxySettings(proxy); }
    vek::result_t SetErrorHandler(IHttpErrorHandler* handler) override { return m_factory->SetErrorHandler(handler); }

    vek::result_t CreateClient(vek::clsid_t factoryClassId, IHttpClient** client) override {
        return m_advanced->CreateClient(factoryClassId, client);
    }

    vek::result_t CreateClient(const TlsConfigOld& config, IHttpClient** client) override {
        return m_advanced2->CreateClient(config, client);
    }

    vek::result_t CreateQvInfrastructureCompatibleHttpClient(IHttpClient** client) override {
        return m_advanced2->CreateQvInfrastructureCompatibleHttpClient(client);
    }

    vek::result_t Construct(const HttpClientFactorySettings& settings) override;
    vek::result_t Shutdown() override;

private:
    const vek::ServiceLocatorHolder m_host;
    vek::ITracer* const m_tracer = m_host.Tracer();
    const bool m_usePpl;
    bool m_fromHost = true;

    // Three interfaces of one factory.
    vek::objptr_t<IHttpClientFactoryOld> m_factory;
    vek::objptr_t<IAdvancedHttpClientFactoryOld> m_advanced;
    vek::objptr_t<IAdvancedHttpClientFactoryOld2> m_advanced2;
};

}  // namespace wirehub::http_client
