#pragma once

#include <wirehub/http_client_factory.h>

#include "http/curl/factories/factory_core.h"

namespace wirehub::http_client {

/// The oldest factory. Its clients ask no proxy provider: they have a proxy record, by default the factory's.
class HttpClientFactoryImpl final
    : public vek::Implements<IHttpClientFactoryOld, IHttpClientFactoryConstruct, vek::IShutdown> {
public:
    explicit HttpClientFactoryImpl(vek::IServiceLocator* locator);
    ~HttpClientFactoryImpl() override;

    vek::result_t CreateOldClientWithoutProxySupport(IHttpClient** client) override;
    vek::result_t SetProxySettings(const CurlProxyRecord& proxy) override;
    vek::result_t SetErrorHandler(IHttpErrorHandler* handler) override;
    vek::result_t Construct(const HttpClientFactorySettings& settings) override;
    vek::result_t Shutdown() override { return vek::kOk; }

private:
    FactoryCore m_core;
    vek::ITracer* const m_tracer = m_core.Host().Tracer();
    const std::shared_ptr<FactorySettingsHolder> m_defaults = std::make_shared<FactorySettingsHolder>();
};

}  // namespace wirehub::http_client
