/*
 * Builds HttpClientImpl objects from a configuration in two stages. CreateClient2 turns the flags,
 * the proxy choice and the DNS choice into the services and settings that a client is constructed
 * with, and CreateConfiguredClient then calls setters on that client for the TLS part. The
 * interface methods run one of the two under vek::Guard and hand the new reference to the caller.
 * Construct affects only clients made after it, because the DNS choice it leaves in m_core is read
 * anew for each client.
 */
#include "http/curl/factories/advanced_factory.h"

#include "features/http_features.h"
#include "http/common/client_config.h"
#include "http/curl/client/http_client_impl.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {

AdvancedHttpClientFactoryImpl::AdvancedHttpClientFactoryImpl(vek::IServiceLocator* locator,
                                                             ImpersonationStrategy strategy,
                                                             std::uint32_t maximumConnections)
    : m_core(locator, strategy, maximumConnections) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AdvancedHttpClientFactoryImpl " << this;
    if (!m_proxyProvider)
        VEK_TRACE_INFO(m_tracer) << kTag << "wirehub::IProxySettingsProvider is not available";
    // The prompts are the provider's to call.
    const auto availability = [this](const auto& prompt) {
        // Without a provider a prompt counts as not available even if the locator has one.
        return m_proxyProvider && prompt ? "available" : "not available";
    };
    VEK_TRACE_INFO(m_tracer) << kTag << "Sync prompt is "
                             << availability(vek::TryGetInterface<IProxyAuthenticationCallback>(locator));
    VEK_TRACE_INFO(m_tracer) << kTag << "ASync prompt is "
                             << availability(vek::TryGetInterface<IProxyAuthenticationAsyncCallback>(locator));
}

AdvancedHttpClientFactoryImpl::~AdvancedHttpClientFactoryImpl() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "~AdvancedHttpClientFactoryImpl " << this;
}

vek::result_t AdvancedHttpClientFactoryImpl::CreateOldClientWithoutProxySupport(IHttpClient** client) {
    return CreateClient(kHttpFactorySelectorForDeprecatedFactoryClassId, client);
}

// The class id is ignored: whichever one comes in, the client gets a default HttpClientConfig and
// skips the TLS setters of CreateConfiguredClient.
vek::result_t AdvancedHttpClientFactoryImpl::CreateClient(vek::clsid_t, IHttpClient** client) {
    // The caller's pointer is written only once the client exists; if creation throws, it keeps
    // its old value. detach passes the reference on, so the caller must release it.
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateClient2({}).detach(); });
}

vek::result_t AdvancedHttpClientFactoryImpl::Construct(const HttpClientFactorySettings& settings) {
    // Needs no guard, since the core's Construct is noexcept; a missing DNS client shows only in
    // the trace.
    m_core.Construct(settings);
    return vek::kOk;
}

vek::result_t AdvancedHttpClientFactoryImpl::CreateClient(const TlsConfigOld& config, IHttpClient** client) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> Create client with HttpClientConfig";
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateConfiguredClient(ToHttpClientConfig(config)).detach(); });
}

vek::result_t AdvancedHttpClientFactoryImpl::CreateQvInfrastructureCompatibleHttpClient(IHttpClient** client) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> CreateQvInfrastructureCompatibleHttpClient";
    // The inner CreateClient has a guard of its own. This one covers MakeInfrastructureTlsConfig,
    // which runs before that guard is in place.
    return vek::Guard(m_tracer, kTag, [&] { return CreateClient(MakeInfrastructureTlsConfig(), client); });
}

vek::objptr_t<HttpClientImpl> AdvancedHttpClientFactoryImpl::CreateConfiguredClient(const HttpClientConfig& config) {
    // Refused before a client is built, so that a caller who relies on a certificate request gets
    // an error and not a client that ignores it.
    VEK_REQUIRE(!config.clientCertificateRequest, vek::kNotSupported,
                "clientCertificateRequest is not supported in curl transport");
    auto client = CreateClient2(config);
    // CreateClient2 has already applied the flags, the proxy and the DNS choice, so these hold
    // even when the feature flag ends the work here. Only the TLS settings below are left out, and
    // the client keeps its own defaults for them.
    if (features::IsStrictCertificateDisabled(m_locator, m_tracer)) {
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Strict tls was disabled by feature flags";
        return client;
    }
    // From here on a setter that fails throws, and the partly configured client is dropped with
    // the local reference.
    VEK_CHECK_RESULT(client->SetEncryptionInfo(config.cypherSuites));
    // Zero means that no minimum was asked for: 2048 is passed on as the RSA minimum, while 0
    // skips the call and leaves the client's default. An empty signature list and an unset
    // revocation policy are treated likewise.
    if (const std::uint32_t size = config.certificateRsaPublicKeySize)
        VEK_CHECK_RESULT(client->SetSupportedServerCertificateMinimumPublicKeySize(PublicKeyType::kRsa, size));
    if (!config.serverCertificateSignatureAlgorithms.empty())
        VEK_CHECK_RESULT(client->SetSupportedServerCertificateSignatures(config.serverCertificateSignatureAlgorithms));
    if (config.certificateRevocationCheckPolicy)
        client->SetCertificateRevocationPolicy(*config.certificateRevocationCheckPolicy);
    VEK_CHECK_RESULT(client->SetSupportedTlsVersion(config.supportedTlsVersion));
    return client;
}

vek::objptr_t<HttpClientImpl> AdvancedHttpClientFactoryImpl::CreateClient2(const HttpClientConfig& config) {
    using namespace http_client_flags;
    const auto has = [&](std::uint32_t flag) { return (config.flags & flag) != 0; };
    // The processing thread and the thread pool that the services name belong to m_core, so this
    // factory goes along as their owner.
    ClientServices services = m_core.MakeClientServices(AsObject());
    services.reportErrors = has(kReportHttpsErrors);
    // This flag works the other way round from its neighbours: with flags of 0, statistics are
    // sent but neither errors nor verdicts are reported.
    services.sendStatistics = !has(kDisableHttpErrorInfo);
    services.reportVlxVerdicts = has(kReportVlxVerdicts);
    VEK_TRACE_INFO(m_tracer) << kTag << "->CreateClient2 needToReportErrors " << services.reportErrors
                             << "; needToUseTrustedTimeProvider " << has(kUseTrustedTimeProvider)
                             << " customProxySettings" << (config.proxySettings ? "yes" : "no") << " reportVlxVerdicts "
                             << services.reportVlxVerdicts;
    // A missing time provider is no error: trustedTime is then null and the trace says so.
    if (has(kUseTrustedTimeProvider)) {
        services.trustedTime = vek::TryGetInterface<ITrustedTimeProvider>(m_locator);
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Trusted time provider is "
                                   << (services.trustedTime ? "available" : "not available");
    }
    if (!config.proxySettings)
        services.proxyProvider = m_proxyProvider;

    // Either side can ask for the locator's DNS client: this client's selector, or the factory
    // settings given to Construct. The answer also decides whether the DNS client resolves the
    // proxy's name.
    const bool dnsFromLocator =
        config.dnsResolverSelector == DnsResolverSelector::kObtainedFromServiceLocator || m_core.LeavesDnsToLocator();
    const ClientSettings settings{
        .dns = {m_locator, m_tracer, ChooseDnsClient(config.dnsResolverSelector, dnsFromLocator).get()},
        .useDnsClientForProxy = dnsFromLocator,
        .disableFallbackToSystemDnsResolver = has(kDisableFallbackToSystemDnsResolver),
        .customProxySettings = config.proxySettings};
    return vek::MakeObject<HttpClientImpl>(m_core.Host(), std::move(services), settings);
}

// Returns null for the system resolver, else the DNS client that Construct found, else the
// locator's. Without `required` a missing client is also null, which is not a failure; with it,
// the lookup throws.
vek::objptr_t<IHostResolver2> AdvancedHttpClientFactoryImpl::ChooseDnsClient(DnsResolverSelector selector,
                                                                             bool required) const {
    if (selector == DnsResolverSelector::kUseOnlySystemDnsResolver)
        return nullptr;
    // Null if Construct was not called, found no interface, or left the search to each client.
    vek::objptr_t<IHostResolver2> client = m_core.DnsClient();
    if (!client && required) {
        // Throws here so that a client meant to use the host's DNS client can't quietly end up
        // without one.
        VEK_CHECK_RESULT(vek::GetInterface(m_locator, client),
                         "DnsResolverSelector::ObtainedFromServiceLocator is set, but IHostResolver2 was not found");
    }
    return client;
}

}  // namespace wirehub::http_client
