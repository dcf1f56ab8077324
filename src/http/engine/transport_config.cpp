#include "http/engine/transport_config.h"

#include "http/engine/trace_text.h"

namespace wirehub::http::engine {

ConfigEx::ConfigEx(vek::ITracer* tracer, const HttpTransportConfig& config)
    : HttpTransportConfig(config), caCertificateCount(config.caCertificates.size()) {
    skipCheckCertSubject |= HasFlag(http_client_flags::kSkipCheckCertSubject);
    tlsPolicy = std::make_shared<const tls::TlsPolicy>(tracer, *this);
    caCertificates = {};
    certificatePurposeOid = tlsPolicy->Settings().certificatePurposeOid;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ConfigEx& config) noexcept {
    stream << "httpVersion " << config.httpVersion << "; caCertificates: " << config.caCertificateCount;
    stream << "; proxyImpersonationStrategy: " << config.proxyImpersonationStrategy;
    stream << "; serverAuthenticationStrategy: " << config.serverAuthenticationStrategy;
    stream << "; connectionIdleTimeout: " << config.connectionIdleTimeout.value_or(0);
    stream << "; customDnsResolver: " << config.customDnsResolver.get();
    stream << "; customProxySettingsProvider: " << config.customProxySettingsProvider.get();
    stream << "; proxyAuthorizationFlags: " << config.proxyAuthorizationFlags;
    stream << "; certificatesHandler: " << YesNo(config.certificatesHandler);
    stream << "; connectionObserver: " << YesNo(config.connectionObserver);
    stream << "; sslContextCallback: " << YesNo(config.sslContextCallback);
    stream << "; flags: " << config.flags << "; dnsResolverSelector: " << config.dnsResolverSelector;
    stream << "; certificatePurposeOid: " << config.certificatePurposeOid.size();
    stream << "; internalSendBufferSize: " << config.internalSendBufferSize.value_or(0);
    stream << "; internalReceiveBufferSize: " << config.internalReceiveBufferSize.value_or(0);
    stream << "; supportedRedirectProtocols: " << config.supportedRedirectProtocols;
    stream << "; connectionPoolSettings: m_connectionStaleTimeout "
           << config.connectionPoolSettings.m_connectionStaleTimeout;
    stream << "; certificateRevocationCheckPolicy " << config.certificateRevocationCheckPolicy.value_or(0);
    stream << "; clientCertificateAuth " << YesNo(config.clientCertificateAuth);
    return stream << "; clientCertificateRequest " << config.clientCertificateRequest.get();
}

}  // namespace wirehub::http::engine
