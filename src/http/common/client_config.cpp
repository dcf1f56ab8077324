/*
 * Prepares a host's configuration for the making of a client. The conversions bring the older
 * records to HttpClientConfig, so that later code handles one type; the checks refuse bad settings
 * by tracing and throwing, while trouble with the test roots is only traced and yields none. The
 * stream operator writes the resulting configuration as one trace of two lines.
 */
#include "http/common/client_config.h"

#include <wirehub/http_result.h>

#include "crypto/der.h"
#include "crypto/handles.h"
#include "vek/error/check.h"

namespace wirehub::http_client {

HttpClientConfig ToHttpClientConfig(const HttpClientConfigBase& config) {
    return {config};
}

HttpClientConfig ToHttpClientConfig(const HttpClientConfig2& config) {
    // The cast passes on just the part that both records share. The flags are then translated one
    // by one, since the two sets are declared apart and their bits need not agree; a flag added to
    // HttpClientConfig2 needs a test of its own here.
    HttpClientConfig converted{static_cast<const HttpClientConfigBase&>(config)};
    if (config.flags & HttpClientConfig2::kReportHttpsErrors)
        converted.flags |= http_client_flags::kReportHttpsErrors;
    if (config.flags & HttpClientConfig2::kReportVlxVerdicts)
        converted.flags |= http_client_flags::kReportVlxVerdicts;
    return converted;
}

HttpClientConfig ToHttpClientConfig(const TlsConfigOld& config) {
    HttpClientConfig converted;
    converted.certificateRsaPublicKeySize = config.certificateRsaPublicKeySize;
    converted.cypherSuites = config.cypherSuites;
    converted.serverCertificateSignatureAlgorithms = config.serverCertificateSignatureAlgorithms;
    converted.supportedTlsVersion = config.supportedTlsVersion;
    // No flags are read from the old record: every configuration that comes from it gets these
    // two. Whatever is not assigned above keeps the default of HttpClientConfig.
    converted.flags = http_client_flags::kReportHttpsErrors | http_client_flags::kUseTrustedTimeProvider;
    return converted;
}

TlsConfigOld MakeInfrastructureTlsConfig() {
    // The key size is counted in bytes: 256 * 8 = 2048 bits.
    constexpr std::uint32_t kRsa2048Bytes = 256;
    // Each cipher is tied to its hash, the 256-bit ones to SHA-384 and the 128-bit ones to
    // SHA-256, so the loops below never mix them.
    constexpr std::pair<BulkCipher, SuiteMac> kCiphers[] = {{BulkCipher::kAes256Gcm, SuiteMac::kSha384},
                                                            {BulkCipher::kAes128Gcm, SuiteMac::kSha256},
                                                            {BulkCipher::kAes256, SuiteMac::kSha384},
                                                            {BulkCipher::kAes128, SuiteMac::kSha256}};
    TlsConfigOld config{.serverCertificateSignatureAlgorithms = {kRsaWithSha256, kRsaWithSha384, kRsaWithSha512},
                        .certificateRsaPublicKeySize = kRsa2048Bytes,
                        .supportedTlsVersion = TlsVersion::kTls12};
    // Key exchange is the outer loop, so all four ciphers with P256 come before the same four with
    // P384. That makes 2 * 4 = 8 suites, the fifth being P384 with kAes256Gcm.
    for (const KeyExchange group : {KeyExchange::kP256, KeyExchange::kP384}) {
        for (const auto& [cipher, mac] : kCiphers)
            config.cypherSuites.push_back(MakeCipherSuite(group, SuiteAuthentication::kRsa, cipher, mac));
    }
    return config;
}

void CheckCertificateOid(vek::ITracer* tracer, vek::bytes_view_t oid) {
    // The object is parsed only to learn whether the bytes are well formed; nothing of it is kept.
    // An empty OID means that none was set, and passes.
    if (oid.empty() || crypto::FromDer<crypto::Asn1ObjectPtr>(d2i_ASN1_OBJECT, oid))
        return;
    VEK_TRACE_ERROR(tracer) << "httpcli\tCheckCertificateOid: bad oid format" << vek::trace::HexBytes{oid};
    VEK_THROW(vek::kInvalidArgument);
}

void CheckServerAuthentication(vek::ITracer* tracer, const HttpClientConfigBase& config) {
    const ServerAuthenticationStrategy strategy = config.serverAuthenticationStrategy;
    // The check is an upper bound, so a strategy added with a value above kUseVlxTrustMode2 is
    // refused until the bound moves.
    VEK_REQUIRE(strategy <= ServerAuthenticationStrategy::kUseVlxTrustMode2, vek::kInvalidArgument,
                "unknown serverAuthenticationStrategy ", strategy);
    // Only this strategy is tested for certificates; with any other an empty list passes.
    if (strategy == ServerAuthenticationStrategy::kUseCaCertificates && config.caCertificates.empty()) {
        VEK_TRACE_ERROR(tracer) << "httpcli\tconfig.caCertificates must be set!";
        VEK_THROW(vek::kInvalidArgument);
    }
}

vek::vector_t<vek::bytes_t> GetTestRootCertificates(vek::IServiceLocator* locator, vek::ITracer* tracer) {
    const auto provider = vek::TryGetInterface<ITestRootCertificateProvider>(locator);
    if (!provider)
        return {};
    // Traced at notice level even when all goes well, so that a log shows that a provider of test
    // roots was present.
    VEK_TRACE_NOTICE(tracer) << "httpcli\t TEST ROOT CERTIFICATE PROVIDER WAS FOUND";
    vek::vector_t<vek::bytes_t> roots;
    const vek::result_t result = provider->GetCertificates(roots);
    // kFalse is tested by name besides Failed, so that an answer of "no" counts as a failure too.
    if (vek::Failed(result) || result == vek::kFalse) {
        VEK_TRACE_ERROR(tracer) << "httpcli\tReplaceCertificates failed "
                                << vek::trace::ResultCodeText{result, HttpResultCodeToText};
        // Returns a fresh empty list, not `roots`, which drops anything that the provider stored
        // before it failed.
        return {};
    }
    return roots;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpClientConfig& config) noexcept {
    using namespace http_client_flags;
    const auto has = [&](std::uint32_t flag) { return (config.flags & flag) != 0; };
    // Certificates, algorithms and suites appear as counts only. An unset idle timeout prints 0,
    // just as an explicit 0 does, and any protocol other than kHttp11 prints as "http2.0".
    stream << "caCertificates: " << config.caCertificates.size()
           << "; serverAuthenticationStrategy: " << config.serverAuthenticationStrategy
           << "; connectionIdleTimeout: " << config.connectionIdleTimeout.value_or(0)
           << "; maximumConnections: " << config.maximumConnections
           << "; redirectProtocols: " << config.redirectProtocols
           << "; connectionObserver: " << config.connectionObserver
           << "; certificateHandler: " << config.certificateHandler << "; dnsResolver: " << config.dnsResolver
           << "; impersonationStrategy: " << config.impersonationStrategy << "; httpProtocolVertion: "
           << (config.httpProtocolVertion == HttpProtocolVersion::kHttp11 ? "http1.1" : "http2.0")
           << "; multiplexingSupport: "
           << (config.multiplexingSupport == MultiplexingSupport::kNone ? "none" : "http2multiplexing");
    stream << "\nTlsConfig: certificateRsaPublicKeySize: " << config.certificateRsaPublicKeySize
           << "; certificateECDSAPublicKeySize: " << config.certificateECDSAPublicKeySize
           << "; supportedTlsVersion: " << config.supportedTlsVersion
           << "; checkCertificateRevocation: " << config.checkCertificateRevocation
           << "; serverCertificateSignatureAlgorithms: " << config.serverCertificateSignatureAlgorithms.size()
           << "; cypherSuites: " << config.cypherSuites.size();
    // needToSendHttpQuality is the inverse of its flag: it prints true when kDisableHttpErrorInfo
    // is clear. The OID, the proxy settings and the client certificate are shown only as present
    // or not, which keeps their contents out of the log.
    return stream << " needToReportHttpsErrors " << has(kReportHttpsErrors) << " needToSendHttpQuality "
                  << !has(kDisableHttpErrorInfo) << " needToUseTrustedTimeProvider " << has(kUseTrustedTimeProvider)
                  << " useDnsClientForProxy "
                  << (config.dnsResolverSelector == DnsResolverSelector::kObtainedFromServiceLocator)
                  << " useSystemDns " << (config.dnsResolverSelector == DnsResolverSelector::kUseOnlySystemDnsResolver)
                  << " certOid " << (config.certOid.empty() ? "no" : "present") << " skipCheckCertSubject "
                  << has(kSkipCheckCertSubject) << " proxySettings " << (config.proxySettings ? "yes" : "empty")
                  << " certificateRevocationCheckPolicy "
                  << static_cast<std::int32_t>(config.certificateRevocationCheckPolicy.value_or(0))
                  << " clientCertificateAuth " << (config.clientCertificateAuth ? "yes" : "empty")
                  << " disableFallbackToSystemDnsResolver " << (has(kDisableFallbackToSystemDnsResolver) ? "yes" : "no")
                  << " reportVlxVerdicts " << (has(kReportVlxVerdicts) ? "yes" : "no");
}

}  // namespace wirehub::http_client
