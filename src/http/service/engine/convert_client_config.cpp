#include "http/service/engine/convert_client_config.h"

#include "features/http_features.h"
#include "http/common/client_config.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {
namespace {

std::uint32_t ConvertFlags(std::uint64_t flags) noexcept {
    using namespace http_client_flags;
    const std::uint32_t passed = kReportHttpsErrors | kUseTrustedTimeProvider | kSkipCheckCertSubject |
                                 kUseLocalSslSessionCache | kDisableFallbackToSystemDnsResolver | kReportVlxVerdicts;
    return static_cast<std::uint32_t>(flags) & (flags & kReportHttpsErrors ? passed | kDisableHttpErrorInfo : passed);
}

DnsResolverSelector ChooseDnsResolver(vek::ITracer* tracer, DnsResolverSelector wanted,
                                      SystemDnsResolverStrategy strategy) {
    using enum DnsResolverSelector;
    if (wanted == kObtainedFromServiceLocator || wanted == kUseOnlySystemDnsResolver)
        return wanted;
    if (strategy == SystemDnsResolverStrategy::kDontUseSystemDnsResolver) {
        VEK_TRACE_NOTICE(tracer) << "SystemDnsResolverStrategy::DontUseSystemDnsResolver is set";
        return kObtainedFromServiceLocator;
    }
    return strategy == SystemDnsResolverStrategy::kUseSystemDnsResolver ? kUseOnlySystemDnsResolver : kDefault;
}

std::uint32_t ConvertProxyAuthorization(std::uint32_t flags, bool negotiateDisabled) noexcept {
    using namespace proxy_authorization;
    return flags & (kBasic | kNtlmCurrentUser | kNtlmWithLogin | (negotiateDisabled ? 0 : kNegotiate));
}

/// The engine takes no method, one method or all of them.
CheckPolicy ConvertRevocationPolicy(CheckPolicy policy) noexcept {
    return policy == 0 || policy == kCheckOcsp || policy == kCheckOcspStapling || policy == kCheckCrl ? policy
                                                                                                      : kCheckAll;
}

}  // namespace

http::engine::HttpTransportConfig ConvertClientConfig(const ClientEnvironment& environment, vek::ITracer* tracer,
                                                      const HttpClientConfig& config) {
    vek::IServiceLocator* const locator = environment.locator.get();
    http::engine::HttpTransportConfig transport;
    if (config.httpProtocolVertion != HttpProtocolVersion::kHttp11)
        transport.httpVersion = HttpProtocolVersion::kHttp2;
    transport.connectionIdleTimeout = config.connectionIdleTimeout;
    if (environment.settings.cachedConnectionIdleTimeout)
        transport.connectionPoolSettings.m_connectionStaleTimeout = *environment.settings.cachedConnectionIdleTimeout;
    transport.supportedRedirectProtocols = config.redirectProtocols;

    transport.flags = ConvertFlags(config.flags);
    if (features::IsFeatureEnabled(locator, tracer, features::kDisableFallbackToSystemResolver)) {
        VEK_TRACE_NOTICE(tracer) << "DisableFallbackToSystemDnsResolver is set according to feature flags";
        transport.flags |= http_client_flags::kDisableFallbackToSystemDnsResolver;
    }
    transport.dnsResolverSelector =
        ChooseDnsResolver(tracer, config.dnsResolverSelector, environment.settings.useSystemDnsResolver);

    transport.proxyAuthorizationFlags = ConvertProxyAuthorization(
        config.proxyAuthorizationFlags, features::IsNegotiateProxyAuthDisabled(locator, tracer));
    if (config.impersonationStrategy != ImpersonationStrategy::kAsCurrentThreadUser)
        transport.proxyImpersonationStrategy = ImpersonationStrategy::kNone;

    if (features::IsStrictCertificateDisabled(locator, tracer))
        VEK_TRACE_NOTICE(tracer) << "Strict tls was disabled by feature flags";
    else
        static_cast<TlsConfig&>(transport) = config;
    CheckServerAuthentication(environment.tracer.get(), config);
    transport.serverAuthenticationStrategy = config.serverAuthenticationStrategy;
    transport.caCertificates = config.caCertificates;
    transport.certificatePurposeOid = config.certOid;
    if (config.certificateRevocationCheckPolicy)
        transport.certificateRevocationCheckPolicy = ConvertRevocationPolicy(*config.certificateRevocationCheckPolicy);
    return transport;
}

CaCertificateList::CaCertificateList(std::span<const CertificateBlob> certificates) {
    for (const auto& [data, format] : certificates)
        Add(vek::ToBytes(data), format == CertificateFormat::kPem ? format : CertificateFormat::kDer);
}

void CaCertificateList::ReplaceCertificates(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                            ServerAuthenticationStrategy strategy) {
    if (strategy == ServerAuthenticationStrategy::kDontUseCaCertificates)
        return;
    vek::vector_t<vek::bytes_t> roots = GetTestRootCertificates(locator, tracer);
    if (!roots.empty())
        VEK_TRACE_INFO(tracer) << "ReplaceCertificates: Found " << roots.size() << " ders (was " << m_entries.size()
                               << ')';
    for (vek::bytes_t& root : roots)
        Add(std::move(root), CertificateFormat::kDer);
}

std::vector<CertificateBlob> CaCertificateList::Blobs() const {
    std::vector<CertificateBlob> blobs;
    blobs.reserve(m_entries.size());
    for (const auto& [data, format] : m_entries)
        blobs.push_back({data, format});
    return blobs;
}

}  // namespace wirehub::http_client
