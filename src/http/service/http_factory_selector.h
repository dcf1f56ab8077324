#pragma once

#include <vek/implements.h>
#include <wirehub/http_client_factory.h>

#include <mutex>

#include "vek/object/services.h"

namespace wirehub::http_client {

/// Has each client made by the curl-based factory (the "old" one) or by the engine's (the "new" one), after feature
/// flags that it draws once. It prefers a factory that the host offers under the class id. Called from any thread.
class HttpFactorySelector final : public vek::Implements<IHttpClientFactory, IHttpClientFactory2, IHttpClientFactory3,
                                                         ISubComponentVersion, IHttpClientFactoryConstruct> {
public:
    explicit HttpFactorySelector(vek::IServiceLocator* locator);
    ~HttpFactorySelector() override;

    vek::result_t CreateHttpClient(const HttpClientConfigBase& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsyncWithEndpoint** client) override;
    vek::result_t CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) override;
    vek::result_t GetVersionString(SubComponent component, vek::string_view_t& version) override;
    vek::result_t Construct(const HttpClientFactorySettings& settings) override;

private:
    struct Flags {
        bool usePpl = false;
        bool usePplHttp2 = false;
        bool usePplForStatistic = false;
        bool usePplHttp2ForStatistic = false;

        bool operator==(const Flags&) const = default;
    };

    struct Implementation {
        const vek::clsid_t classId;
        const char* const className;
        const char* const nickname;
        vek::objptr_t<IHttpClientFactory3> factory;  ///< Never changes once it is set.
        bool createdHere = false;
    };

    Flags DrawFlags() const;
    IHttpClientFactory3* Choose(const HttpClientConfigBase& config);
    IHttpClientFactory3* ChooseForStatistic(const HttpClientConfigBase& config);
    IHttpClientFactory3* Ensure(bool usePpl);

    const vek::ServiceLocatorHolder m_host;
    vek::ITracer* const m_tracer = m_host.Tracer();
    const Flags m_flags = DrawFlags();

    std::mutex m_mutex;  ///< Guards the three below.
    std::optional<HttpClientFactorySettings> m_settings;
    Implementation m_new{kHttpClientFactoryPplClassId, "CLSID_HttpClientFactoryPplImpl", "new"};
    Implementation m_old{kAdvancedHttpClientFactoryForUpdaterClassId, "CLSID_AdvancedHttpClientFactoryForUpdaterOld",
                         "missing old"};
};

}  // namespace wirehub::http_client
