#pragma once

#include "crypto/loader.h"
#include "http/service/engine/client_environment.h"
#include "tasks/io_context_thread_pool.h"
#include "vek/object/services.h"

namespace wirehub::http_client {

class HttpClientWrapperPpl;

/// Makes the clients of the engine. It owns the I/O thread that they share and the pool on which their callbacks run,
/// and each client keeps it alive. Called from any thread.
class HttpClientFactoryPplImpl final
    : public vek::Implements<IHttpClientFactoryOld, IHttpClientFactory, IHttpClientFactory2, IHttpClientFactory3,
                             IAdvancedHttpClientFactoryOld, IAdvancedHttpClientFactoryOld2, ISubComponentVersion,
                             IHttpClientFactoryConstruct> {
public:
    explicit HttpClientFactoryPplImpl(vek::IServiceLocator* locator);
    ~HttpClientFactoryPplImpl() override;

    vek::result_t CreateHttpClient(const HttpClientConfigBase& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsyncWithEndpoint** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) override;

    vek::result_t CreateOldClientWithoutProxySupport(IHttpClient** client) override { return CreateClient(0, client); }
    vek::result_t SetProxySettings(const CurlProxyRecord&) override { return vek::kInvalidState; }
    vek::result_t SetErrorHandler(IHttpErrorHandler*) override { return vek::kInvalidState; }
    vek::result_t CreateClient(vek::clsid_t factoryClassId, IHttpClient** client) override;
    vek::result_t CreateClient(const TlsConfigOld& config, IHttpClient** client) override;
    vek::result_t CreateQvInfrastructureCompatibleHttpClient(IHttpClient** client) override;

    vek::result_t GetVersionString(SubComponent component, vek::string_view_t& version) override;
    vek::result_t Construct(const HttpClientFactorySettings& settings) override;

private:
    HttpClientWrapperPpl* CreateHttpClientImpl(const HttpClientConfig& config);
    IHttpClient* CreateHttpClientImplOld(HttpClientConfig config);
    ClientEnvironment MakeEnvironment();
    const void* Address() const noexcept { return static_cast<const IHttpClientFactory3*>(this); }

    const vek::ServiceLocatorHolder m_host;
    vek::ITracer* const m_tracer = m_host.Tracer();
    const crypto::CryptoSslLoader::Reference m_loader;
    const vek::objptr_t<vek::IThreadPool> m_callbackPool;
    vek::objptr_t<tasks::IoContextThreadPool> m_ioThread;
    const vek::objptr_t<vek::IMemoryCryptor> m_memoryCryptor;

    std::mutex m_mutex;
    HttpClientFactorySettings m_settings;
};

}  // namespace wirehub::http_client
