/*
 * Makes clients through inner AdvancedHttpClientFactoryImpl objects, cached by connection limit
 * and impersonation strategy. The creating methods all end in the private CreateClient, which
 * checks the configuration, picks an inner factory, lets it build the client, and then applies the
 * connection and server trust settings that the inner factory leaves alone. m_mutex guards the
 * cache and the settings that new inner factories are given.
 */
#include "http/curl/factories/updater_factory.h"

#include "features/http_features.h"
#include "http/common/client_config.h"
#include "http/curl/client/http_client_impl.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/system/version.h"

namespace wirehub::http_client {

AdvancedHttpClientFactoryForUpdaterImpl::~AdvancedHttpClientFactoryForUpdaterImpl() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "~AdvancedHttpClientFactoryForUpdaterImpl " << this;
}

vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::CreateHttpClient(const HttpClientConfigBase& config,
                                                                        IHttpClientAsync** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateClient(ToHttpClientConfig(config)).detach(); });
}

vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::CreateHttpClient2(const HttpClientConfig2& config,
                                                                         IHttpClientAsync** client) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AdvancedHttpClientFactoryForUpdaterImpl->CreateHttpClient2 " << config.flags;
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateClient(ToHttpClientConfig(config)).detach(); });
}

vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::CreateHttpClient(const HttpClientConfig& config,
                                                                        IHttpClientAsyncWithEndpoint** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateClient(config).detach(); });
}

// Differs from the overload before it only in the interface through which the caller receives the
// client.
vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::CreateHttpClient(const HttpClientConfig& config,
                                                                        IHttpClientAsync2** client) {
    return vek::Guard(m_tracer, kTag, [&] { *client = CreateClient(config).detach(); });
}

// The component's value is an index into the table, so the rows must keep the order of the
// enumeration. For example, 1 selects libcurl's version, while 4 is past the end and returns
// kUnexpected with `version` untouched.
vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::GetVersionString(SubComponent component,
                                                                        vek::string_view_t& version) {
    const curl_version_info_data& curl = GetCurlVersions();
    // libcurl gives a null text for a library it was built without; that becomes an empty version,
    // since a view must not be made from null.
    const auto textOf = [](const char* text) { return vek::string_view_t(text ? text : ""); };
    const std::pair<const char*, vek::string_view_t> versions[] = {{"HttpClient", vek::system::GetModuleVersionText()},
                                                                   {"CurlLib", textOf(curl.version)},
                                                                   {"OsslLib", textOf(curl.ssl_version)},
                                                                   {"ZlibLib", textOf(curl.libz_version)}};
    const auto index = static_cast<std::size_t>(component);
    if (index >= std::size(versions)) {
        VEK_TRACE_ERROR(m_tracer) << kTag << "GetVersionString: unknown id " << component;
        return vek::kUnexpected;
    }
    // The view is not a copy. For the three library rows it points to text that libcurl keeps, so
    // the caller has nothing to free.
    version = versions[index].second;
    VEK_TRACE_ERROR(m_tracer) << kTag << "GetVersionString: " << versions[index].first << " '" << version << '\'';
    return vek::kOk;
}

vek::result_t AdvancedHttpClientFactoryForUpdaterImpl::Construct(const HttpClientFactorySettings& settings) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AdvancedHttpClientFactoryForUpdaterImpl contruct useSystemDnsResolver: "
                             << settings.useSystemDnsResolver;
    const std::lock_guard lock(m_mutex);
    // Only stored here. MakeFactory passes the settings to each inner factory it makes, so
    // factories already in the cache keep the ones they were made with.
    m_settings = settings;
    return vek::kOk;
}

// Takes the configuration by value because the feature flag below may clear parts of it, which
// must not reach the caller's object.
vek::objptr_t<HttpClientImpl> AdvancedHttpClientFactoryForUpdaterImpl::CreateClient(HttpClientConfig config) {
    VEK_TRACE_INFO(m_tracer) << kTag << "AdvancedHttpClientFactoryForUpdaterImpl->CreateHttpClient : " << config;
    // Held until the function returns, so the reference covers the checks as well as the setters.
    const auto crypto = crypto::CryptoSslLoader::AcquireReference();
    // Both checks see the configuration as the caller gave it, before the feature flag clears
    // anything. They also come before ChooseFactory, so a check that throws leaves no new factory
    // in the cache.
    CheckCertificateOid(m_tracer, config.certOid);
    CheckServerAuthentication(m_tracer, config);
    const InnerFactory factory = ChooseFactory(config);
    if (features::IsStrictCertificateDisabled(m_host.Locator(), m_tracer)) {
        // The cast limits the assignment to the TlsConfig base: those members return to their
        // defaults, and the ones that HttpClientConfig adds keep their values. That is why certOid
        // has a line of its own.
        static_cast<TlsConfig&>(config) = {};
        config.certOid = {};
    }
    auto client = factory->CreateConfiguredClient(config);
    ApplyConnectionSettings(*client, config);
    ApplyServerAuthentication(*client, config);
    return client;
}

auto AdvancedHttpClientFactoryForUpdaterImpl::ChooseFactory(const HttpClientConfig& config) -> InnerFactory {
    // Held while a factory is made, too: MakeFactory reads m_settings without locking, and two
    // threads that ask for the same key must not both make a factory.
    const std::lock_guard lock(m_mutex);
    // Such a factory has its own processing thread and connections and is not put in the cache, so
    // no later client is given it.
    if (config.flags & http_client_flags::kUseLocalSslSessionCache) {
        VEK_TRACE_INFO(m_tracer) << kTag
                                 << "HttpClientBoundConnectionCache flag is set. Creating seperate http client factory";
        return MakeFactory(config);
    }
    // Looking up a new key inserts an empty entry. If MakeFactory throws, the entry stays empty
    // and the next call tries again. Two configurations with a limit of 8 and the same strategy
    // share a factory; one with a limit of 16 gets another.
    InnerFactory& factory = m_factories[{config.maximumConnections, config.impersonationStrategy}];
    if (factory) {
        VEK_TRACE_INFO(m_tracer) << kTag << " found cached http factory with maxConn " << config.maximumConnections
                                 << " impersonation " << config.impersonationStrategy;
    } else {
        factory = MakeFactory(config);
    }
    return factory;
}

// The caller must hold m_mutex, because m_settings is read here.
auto AdvancedHttpClientFactoryForUpdaterImpl::MakeFactory(const HttpClientConfig& config) const -> InnerFactory {
    auto factory = vek::MakeObject<AdvancedHttpClientFactoryImpl>(m_host.Locator(), config.impersonationStrategy,
                                                                  config.maximumConnections);
    // Must precede the factory's first client, which otherwise would be built without the DNS
    // choice in these settings.
    VEK_CHECK_RESULT(factory->Construct(m_settings));
    return factory;
}

void AdvancedHttpClientFactoryForUpdaterImpl::ApplyConnectionSettings(HttpClientImpl& client,
                                                                      const HttpClientConfig& config) const {
    // Unset and zero differ: unset leaves the client's default, 0 calls SetKeepAlive(false, 0),
    // and 30000 calls SetKeepAlive(true, 30000).
    if (const std::optional<std::uint32_t> idleMs = config.connectionIdleTimeout)
        VEK_CHECK_RESULT(client.SetKeepAlive(*idleMs != 0, *idleMs));
    if (config.redirectProtocols != redirect_protocols::kAll)
        VEK_CHECK_RESULT(client.SetRedirectProtocols(config.redirectProtocols));
    std::uint32_t proxyMethods = config.proxyAuthorizationFlags;
    // Takes out the Negotiate bit alone; the other methods that the configuration allows stay.
    if (features::IsNegotiateProxyAuthDisabled(m_host.Locator(), m_tracer))
        proxyMethods &= ~proxy_authorization::kNegotiate;
    // The last argument is the flag for which ChooseFactory made a separate factory, so the client
    // is told of it as well.
    client.ApplyClientConfig(config.connectionObserver, config.dnsResolver, config.certificateHandler,
                             config.checkCertificateRevocation, config.httpProtocolVertion, proxyMethods,
                             config.flags & http_client_flags::kUseLocalSslSessionCache);
}

void AdvancedHttpClientFactoryForUpdaterImpl::ApplyServerAuthentication(HttpClientImpl& client,
                                                                        const HttpClientConfig& config) const {
    // The RSA minimum was set by the inner factory; the ECDSA one is set only here. Zero again
    // means that none was asked for.
    if (const std::uint32_t size = config.certificateECDSAPublicKeySize)
        VEK_CHECK_RESULT(client.SetSupportedServerCertificateMinimumPublicKeySize(PublicKeyType::kEcdsa, size));
    if (!config.certOid.empty())
        VEK_CHECK_RESULT(client.SetOidForLeafCertificate(config.certOid));
    if (config.flags & http_client_flags::kSkipCheckCertSubject)
        client.DisableCertificateSubjectCheck();
    if (config.clientCertificateAuth)
        client.SetClientAuth(*config.clientCertificateAuth);

    const ServerAuthenticationStrategy strategy = config.serverAuthenticationStrategy;
    // Certificates in the configuration come first: kDontUseCaCertificates switches the server
    // check off only when the list is empty.
    if (!config.caCertificates.empty())
        client.SetCaCertificateInfo(config.caCertificates);
    else if (strategy == ServerAuthenticationStrategy::kDontUseCaCertificates)
        client.DisableServerCertificateCheckOnEmptyCaCertificates();
    // The strategy must stay on the left of the `||`: it has to be set even when there are CA
    // certificates, and the other order would skip the call. Its failure is accepted if the
    // configuration brings certificates.
    const bool hasTrust =
        vek::Succeeded(client.SetServerAuthenticationStrategy(strategy)) || !config.caCertificates.empty();
    // With neither a working strategy nor certificates there is nothing to judge a server by, so
    // this throws and the caller gets no client.
    VEK_REQUIRE(hasTrust, vek::kInvalidArgument, "vlx is not available. config.caCertificates must be set!");
}

}  // namespace wirehub::http_client
