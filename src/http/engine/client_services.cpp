/*
 * Combines a configuration with the services that the host's locator offers. The constructor takes
 * the DNS, proxy and error services, then fills ssl with the policies and, through
 * TakeTlsServices, with trust, time, session cache and revocation. A service the host lacks mostly
 * leaves a null pointer, but a missing source of trust or a missing revocation checker makes
 * construction fail.
 */
#include "http/engine/client_services.h"

#include "http/common/revocation_policy.h"
#include "tls/ssl_session_cache.h"
#include "vek/error/check.h"

namespace wirehub::http::engine {

using vek::TryGetInterface;

ClientServices::ClientServices(vek::IServiceLocator* serviceLocator, vek::ITracer* clientTracer,
                               const HttpTransportConfig& transportConfig,
                               std::shared_ptr<ClientResources> clientResources)
    : tracer(clientTracer),
      locator(serviceLocator),
      resources(std::move(clientResources)),
      config(clientTracer, transportConfig),
      proxyProvider(config.customProxySettingsProvider) {
    // Under kUseOnlySystemDnsResolver the pointer stays null even if the host has a DNS client.
    if (config.dnsResolverSelector != DnsResolverSelector::kUseOnlySystemDnsResolver)
        vek::GetInterface(serviceLocator, dnsClient);
    // A provider from the configuration wins; the host is asked only when there is none.
    if (!proxyProvider)
        vek::GetInterface(serviceLocator, proxyProvider);
    vek::GetInterface(serviceLocator, httpsErrorSink);
    vek::GetInterface(serviceLocator, ssl.memoryCryptor);
    ssl.policy = config.tlsPolicy;
    ssl.revocationPolicy = ChooseRevocationPolicy();
    VEK_TRACE_INFO(tracer) << "HttpClient base " << this << ' ' << config;
    VEK_TRACE_INFO(tracer) << "HttpClient base " << this << " Tls settings: " << *config.tlsPolicy;
    TakeTlsServices();

    // A host without the filter interface leaves canTraceProtectedMessage true.
    const auto filter = TryGetInterface<vek::ITracerCategoryFilter>(serviceLocator);
    if (filter && filter->IsFiltered(vek::ITracerCategoryFilter::kProtectedData, 0)) {
        canTraceProtectedMessage = false;
        VEK_TRACE_INFO(tracer) << "Http client " << this << " trace ProtectedMessage is disabled";
    }
}

CheckPolicy ClientServices::ChooseRevocationPolicy() const {
    // With checking off the policy is 0, and neither a custom policy nor the host's is consulted.
    if (!config.checkCertificateRevocation)
        return 0;
    // A custom policy is returned as it stands, without passing through
    // GetFinalRevocationCheckPolicy.
    if (config.certificateRevocationCheckPolicy) {
        VEK_TRACE_INFO(tracer) << "Use custom certificateRevocationCheckPolicy";
        return *config.certificateRevocationCheckPolicy;
    }
    const auto hostPolicy = TryGetInterface<http_client::kostyl::ICertificateVerificationPolicy>(locator.get());
    if (hostPolicy)
        VEK_TRACE_INFO(tracer) << "Found http_client::kostyl::ICertificateVerificationPolicy";
    // hostPolicy may be null here; the call is made either way.
    return GetFinalRevocationCheckPolicy(locator.get(), tracer.get(), hostPolicy.get());
}

void ClientServices::TakeTlsServices() {
    if (UsesVlxTrust(config.serverAuthenticationStrategy)) {
        ssl.trustChecker = std::make_shared<const tls::VlxCertificatesChecker>(locator.get(), tracer.get(), "vlx",
                                                                               config.serverAuthenticationStrategy);
        // Trust needs either the host's verifier or at least one configured root. With 0 roots and
        // no verifier no server could be verified, so the client is refused now and not at its
        // first handshake. One configured root is enough to go on.
        if (config.caCertificateCount == 0 && !ssl.trustChecker->HasVerifier()) {
            VEK_TRACE_INFO(tracer) << "Http client " << this
                                   << " vlx services are not available and trusted root certificates are not set";
            VEK_THROW(vek::kInvalidArgument);
        }
    }

    // The flag is a wish: when the host has no such service, trustedTime stays null and
    // construction goes on.
    if (config.HasFlag(http_client_flags::kUseTrustedTimeProvider))
        vek::GetInterface(locator.get(), ssl.trustedTime);
    if (ssl.trustedTime)
        VEK_TRACE_INFO(tracer) << "Http client " << this << " will use trusted time provider";

    // A local cache belongs to this configuration alone, while the host's may be shared with other
    // clients. The host's may also be missing, which leaves sessionCache null.
    if (config.HasFlag(http_client_flags::kUseLocalSslSessionCache)) {
        VEK_TRACE_INFO(tracer) << "Http client " << this << " will use local ssl session cache";
        ssl.sessionCache = tls::CreateLocalSslSessionCache(tracer.get());
    } else {
        vek::GetInterface(locator.get(), ssl.sessionCache);
    }

    // Unlike the lookups above, this one must succeed: a configuration that asks for revocation
    // checks must not run without the checker.
    if (config.checkCertificateRevocation)
        VEK_CHECK_RESULT(vek::GetInterface(locator.get(), ssl.revocationChecker),
                         "Cant get ICertificatesRevocationChecker");
}

}  // namespace wirehub::http::engine
