/*
 * Makes clients whose proxy and error handler come from a settings record and not from a proxy
 * provider. The two setters write to the factory-wide record in m_defaults, and each new client
 * receives a holder built over it. Construct looks up the DNS client, so it has to run before the
 * clients that should use it.
 */
#include "http/curl/factories/basic_factory.h"

#include "http/curl/client/http_client_impl.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {

HttpClientFactoryImpl::HttpClientFactoryImpl(vek::IServiceLocator* locator)
    : m_core(locator, ImpersonationStrategy::kNone) {
    VEK_TRACE_INFO(m_tracer) << kTag << "HttpClientFactoryImpl " << this;
}

HttpClientFactoryImpl::~HttpClientFactoryImpl() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "~HttpClientFactoryImpl " << this;
}

vek::result_t HttpClientFactoryImpl::CreateOldClientWithoutProxySupport(IHttpClient** client) {
    VEK_TRACE_INFO(m_tracer) << kTag << "HttpClientFactoryImpl -> CreateOldClientWithoutProxySupport ";
    return vek::Guard(m_tracer, kTag, [&] {
        ClientServices services = m_core.MakeClientServices(AsObject());
        // A holder for this client alone, given the shared m_defaults, so that clients of one
        // factory start from the same record.
        services.proxyRecord = std::make_shared<FactorySettingsHolder>(m_defaults);
        // The DNS client may be null, and that is passed on as it is: this factory does not search
        // the locator again for each client.
        const ClientSettings settings{.dns = {m_core.Host().Locator(), m_tracer, m_core.DnsClient()}};
        *client = vek::MakeObject<HttpClientImpl>(m_core.Host(), std::move(services), settings).detach();
    });
}

vek::result_t HttpClientFactoryImpl::SetProxySettings(const CurlProxyRecord& proxy) {
    return vek::Guard(m_tracer, kTag, [&] { m_defaults->SetProxySettings(proxy); });
}

vek::result_t HttpClientFactoryImpl::SetErrorHandler(IHttpErrorHandler* handler) {
    m_defaults->SetErrorHandler(handler);
    return vek::kOk;
}

vek::result_t HttpClientFactoryImpl::Construct(const HttpClientFactorySettings& settings) {
    m_core.Construct(settings);
    return vek::kOk;
}

}  // namespace wirehub::http_client
