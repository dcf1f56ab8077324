#include "http/service/engine/http_client_factory_ppl.h"

#include "http/common/client_config.h"
#include "http/service/engine/http_client_wrapper_ppl.h"
#include "http/service/engine/http_client_wrapper_ppl_old.h"
#include "tasks/host_thread_pool.h"
#include "vek/error/check.h"
#include "vek/object/factory.h"
#include "vek/system/version.h"

namespace wirehub::http_client {
namespace {

constexpr const char* kTag = "httpcli\t";

}  // namespace

HttpClientFactoryPplImpl::HttpClientFactoryPplImpl(vek::IServiceLocator* locator)
    : m_host(locator),
      m_callbackPool(tasks::CreateThreadPoolFromLocator(locator)),
      m_ioThread(tasks::CreateIoContextThreadPool(locator, "httpcli")),
      m_memoryCryptor(vek::TryGetInterface<vek::IMemoryCryptor>(locator)) {
    VEK_TRACE_INFO(m_tracer) << kTag << "HttpClientFactoryPplImpl " << Address() << ": "
                             << vek::system::GetModuleVersionText();
}

HttpClientFactoryPplImpl::~HttpClientFactoryPplImpl() {
    VEK_TRACE_INFO(m_tracer) << kTag << "~HttpClientFactoryPplImpl " << Address() << '{';
    m_callbackPool->Shutdown();
    m_ioThread.reset();
    VEK_TRACE_INFO(m_tracer) << kTag << "~HttpClientFactoryPplImpl " << Address() << '}';
}

vek::result_t HttpClientFactoryPplImpl::CreateHttpClient(const HttpClientConfigBase& config,
                                                         IHttpClientAsync** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImpl(ToHttpClientConfig(config)); });
}

vek::result_t HttpClientFactoryPplImpl::CreateHttpClient2(const HttpClientConfig2& config, IHttpClientAsync** client) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AdvancedHttpClientFactoryForUpdaterImpl->CreateHttpClient2 " << config.flags;
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImpl(ToHttpClientConfig(config)); });
}

vek::result_t HttpClientFactoryPplImpl::CreateHttpClient(const HttpClientConfig& config,
                                                         IHttpClientAsyncWithEndpoint** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImpl(config); });
}

vek::result_t HttpClientFactoryPplImpl::CreateHttpClient(const HttpClientConfig& config, IHttpClientAsync2** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImpl(config); });
}

vek::result_t HttpClientFactoryPplImpl::CreateClient(vek::clsid_t, IHttpClient** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImplOld({}); });
}

vek::result_t HttpClientFactoryPplImpl::CreateClient(const TlsConfigOld& config, IHttpClient** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateHttpClientImplOld(ToHttpClientConfig(config)); });
}

vek::result_t HttpClientFactoryPplImpl::CreateQvInfrastructureCompatibleHttpClient(IHttpClient** client) {
    VEK_TRACE_DEBUG(m_tracer) << "-> CreateQvInfrastructureCompatibleHttpClient";
    return vek::Guard(m_tracer, kTag, [&] { return CreateClient(MakeInfrastructureTlsConfig(), client); });
}

vek::result_t HttpClientFactoryPplImpl::GetVersionString(SubComponent component, vek::string_view_t& version) {
    if (component == SubComponent::kHttpClient) {
        version = vek::system::GetModuleVersionText();
        VEK_TRACE_INFO(m_tracer) << kTag << "GetVersionString: HttpClient '" << version << "'";
    } else {
        VEK_TRACE_INFO(m_tracer) << kTag << "GetVersionString: unknown id " << component;
    }
    return vek::kOk;
}

vek::result_t HttpClientFactoryPplImpl::Construct(const HttpClientFactorySettings& settings) {
    VEK_TRACE_INFO(m_tracer) << kTag << "HttpClientFactoryPplImpl contruct useSystemDnsResolver: "
                             << settings.useSystemDnsResolver << " cachedConnectionIdleTimeout "
                             << settings.cachedConnectionIdleTimeout.value_or(0);
    const std::lock_guard lock(m_mutex);
    m_settings = settings;
    return vek::kOk;
}

HttpClientWrapperPpl* HttpClientFactoryPplImpl::CreateHttpClientImpl(const HttpClientConfig& config) {
    CheckCertificateOid(m_tracer, config.certOid);
    VEK_TRACE_INFO(m_tracer) << kTag << Address() << " -> CreateHttpClientImpl ";
    ClientEnvironment environment = MakeEnvironment();

    // The host's answer to a certificate request blocks the I/O thread, perhaps for as long as a user thinks.
    if (config.clientCertificateRequest) {
        VEK_TRACE_INFO(m_tracer) << kTag << Address()
                                 << " Creating seperate worker for client http client with certificate request";
        vek::objptr_t<HttpClientFactoryPplImpl> worker;
        VEK_CHECK_RESULT(vek::Object<HttpClientFactoryPplImpl>::Create(m_host.Locator(), worker));
        VEK_CHECK_RESULT(worker->Construct(environment.settings));
        environment = worker->MakeEnvironment();
    }
    return vek::MakeObject<HttpClientWrapperPpl>(std::move(environment), config).detach();
}

IHttpClient* HttpClientFactoryPplImpl::CreateHttpClientImplOld(HttpClientConfig config) {
    VEK_TRACE_INFO(m_tracer) << kTag << Address() << " -> CreateHttpClientImplOld ";
    config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kDontUseCaCertificates;
    return vek::MakeObject<HttpClientWrapperPplOldDeprecated>(MakeEnvironment(), config).detach();
}

ClientEnvironment HttpClientFactoryPplImpl::MakeEnvironment() {
    const std::lock_guard lock(m_mutex);
    return {this, m_host.Locator(), m_tracer, &m_ioThread->GetScheduler(), m_callbackPool, m_memoryCryptor, m_settings};
}

}  // namespace wirehub::http_client
