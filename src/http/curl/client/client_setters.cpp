#include "crypto/certificates.h"
#include "crypto/trace.h"
#include "http/common/client_config.h"
#include "http/curl/client/http_client_impl.h"
#include "tls/tls_config_convert.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {
namespace {

void TraceSignatureAlgorithm(vek::ITracer* tracer, SignatureAlgorithm algorithm) {
    constexpr const char* kKeys[] = {"RSA", "ECDSA", "Unk"};
    constexpr const char* kHashes[] = {"SHA1", "SHA256", "SHA384", "SHA512", "Unk"};
    VEK_TRACE_INFO(tracer) << kTag << "Set CertificateSignatureAlgorithm {"
                           << kKeys[std::min<std::size_t>(algorithm & 0xff, std::size(kKeys) - 1)] << ','
                           << kHashes[std::min<std::size_t>(algorithm >> 8, std::size(kHashes) - 1)] << '}';
}

}  // namespace

/// The old settings go outside the lock: they may hold the last reference to an object of the host.
template <class Change>
vek::result_t HttpClientImpl::ChangeSettings(Change change) noexcept {
    return vek::Guard(m_tracer, kTag, [&] {
        std::optional<ClientSettings> changed;
        const std::lock_guard lock(m_settingsMutex);
        change(changed.emplace(m_settings));
        std::swap(m_settings, *changed);
    });
}

template <class Change>
vek::result_t HttpClientImpl::ChangeTlsSettings(Change change) noexcept {
    return ChangeSettings([&](ClientSettings& settings) {
        const auto changed = std::make_shared<CurlTlsSettings>(*settings.tls);
        change(*changed);
        changed->UpdateDigest();
        settings.tls = changed;
    });
}

vek::result_t HttpClientImpl::SetProxySettings(const CurlProxyRecord& proxy) {
    if (!m_context.proxyRecord)
        return vek::kInvalidState;
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetProxySettings";
    return vek::Guard(m_tracer, kTag, [&] { m_context.proxyRecord->SetProxySettings(proxy); });
}

vek::result_t HttpClientImpl::GetProxySettings(CurlProxyRecord& proxy) {
    if (!m_context.proxyRecord)
        return vek::kInvalidState;
    return vek::Guard(m_tracer, kTag,
                      [&] { return m_context.proxyRecord->GetProxySettings(proxy) ? vek::kOk : vek::kFalse; });
}

vek::result_t HttpClientImpl::SetErrorHandler(IHttpErrorHandler* handler) {
    if (!m_context.proxyRecord)
        return vek::kInvalidState;
    m_context.proxyRecord->SetErrorHandler(handler);
    return vek::kOk;
}

vek::result_t HttpClientImpl::SetKeepAlive(bool enabled, std::uint32_t idleMs) {
    VEK_TRACE_INFO(m_tracer) << kTag << "-> SetKeepAlive " << enabled << " : " << idleMs;
    return ChangeSettings([&](ClientSettings& settings) {
        settings.keepAlive = enabled;
        settings.keepAliveIdleMs = idleMs;
    });
}

vek::result_t HttpClientImpl::SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetEncryptionInfo " << cipherSuites.size();
    return ChangeTlsSettings([&](CurlTlsSettings& tls) {
        tls.cipherList = tls_config_convert::MakeCipherList(cipherSuites);
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Cipher list is set: " << tls.cipherList;
        tls.supportedGroups = tls_config_convert::MakeGroupsList(cipherSuites);
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Supported curves: " << tls.supportedGroups;
    });
}

vek::result_t HttpClientImpl::SetSupportedServerCertificateSignatures(std::span<const SignatureAlgorithm> algorithms) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetSupportedServerCertificateSignatures " << algorithms.size();
    for (const SignatureAlgorithm algorithm : algorithms)
        TraceSignatureAlgorithm(m_tracer, algorithm);
    return ChangeTlsSettings(
        [&](CurlTlsSettings& tls) { tls.signatureAlgorithms = tls_config_convert::MakeSignatureNids(algorithms); });
}

vek::result_t HttpClientImpl::SetSupportedServerCertificateMinimumPublicKeySize(PublicKeyType type,
                                                                                std::uint32_t bytes) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetSupportedServerCertificateMinimumPublicKeySize " << type << ':' << bytes
                              << " bytes";
    return ChangeTlsSettings([&](CurlTlsSettings& tls) {
        if (type == PublicKeyType::kRsa)
            tls.minimumRsaKeySize = bytes;
        else if (type == PublicKeyType::kEcdsa)
            tls.minimumEcdsaKeySize = bytes;
    });
}

vek::result_t HttpClientImpl::SetOidForLeafCertificate(vek::bytes_view_t oid) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetOidForLeafCertificate " << oid.size();
    return ChangeTlsSettings([&](CurlTlsSettings& tls) { tls.leafCertificateOid = vek::ToBytes(oid); });
}

void HttpClientImpl::DisableCertificateSubjectCheck() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> DisableCertificateSubjectCheck ";
    ChangeTlsSettings([](CurlTlsSettings& tls) { tls.disableSubjectCheck = true; });
}

void HttpClientImpl::SetCertificateRevocationPolicy(CheckPolicy policy) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetCertificateRevocationPolicy " << policy;
    const std::lock_guard lock(m_settingsMutex);
    m_settings.revocationPolicy = policy;
}

vek::result_t HttpClientImpl::SetCertificateHandler(IHttpsCertificateHandler* handler) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "Certificate handler is " << (handler ? "set" : "reset");
    return ChangeTlsSettings([handler](CurlTlsSettings& tls) { tls.httpsCertificateHandler = handler; });
}

vek::result_t HttpClientImpl::SetCaCertificateInfo(std::span<const vek::bytes_view_t> certificates) {
    return vek::Guard(m_tracer, kTag, [&] {
        std::vector<CertificateBlob> blobs;
        for (const vek::bytes_view_t der : certificates)
            blobs.push_back({der, CertificateFormat::kDer});
        SetCaCertificateInfo(blobs);
    });
}

void HttpClientImpl::SetCaCertificateInfo(std::span<const CertificateBlob> blobs) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "-> SetCaCertificateInfo " << blobs.size();
    for (const CertificateBlob& blob : blobs) {
        VEK_TRACE_NOTICE(m_tracer) << kTag << "Converting # " << &blob - blobs.data() << " certificate of size "
                                   << blob.data.size() << " and type " << blob.format;
        VEK_REQUIRE(blob.format <= CertificateFormat::kPem, vek::kInvalidArgument, "unknown cert type ", blob.format);
    }
    crypto::SharedCertificates certificates = tls::ParseCaCertificates(m_tracer, blobs);
    for (const vek::bytes_t& der : GetTestRootCertificates(m_context.host.Locator(), m_tracer)) {
        const X509* const root = certificates.emplace_back(ssl_helpers::ParseDerCertificate(m_tracer, der)).get();
        VEK_TRACE_NOTICE(m_tracer) << kTag << "ReplaceCertificates: Found der: " << crypto::CertificateNames{root}
                                   << crypto::CertificatePem{root};
    }
    const auto store = std::make_shared<const tls::CaStore>(m_tracer, certificates);
    VEK_CHECK_RESULT(ChangeTlsSettings([&](CurlTlsSettings& tls) { tls.caCertificates = store; }));
    VEK_TRACE_NOTICE(m_tracer) << kTag << certificates.size() << " CA certificate(s) are set";
}

vek::result_t HttpClientImpl::SetAcceptEncoding(vek::string_view_t encodings) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "AcceptEncoding header has been set: " << encodings;
    return ChangeSettings([&](ClientSettings& settings) { settings.acceptEncoding = encodings; });
}

vek::result_t HttpClientImpl::SetRedirectProtocols(std::uint32_t protocols) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "Allowed redirect protocols have been set: " << protocols;
    return ChangeSettings([&](ClientSettings& settings) { settings.redirectProtocols = protocols; });
}

vek::result_t HttpClientImpl::SetSupportedTlsVersion(TlsVersion version) {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "-> SetSupportedTlsVersion " << version;
    return ChangeTlsSettings([&](CurlTlsSettings& tls) { tls.supportedTlsVersion = version; });
}

void HttpClientImpl::ApplyClientConfig(IHttpConnectionObserver* observer, ICustomDnsResolver* resolver,
                                       ICertificateHandler* handler, bool checkCertificateRevocation,
                                       HttpProtocolVersion httpVersion, std::uint32_t proxyAuthorizationFlags,
                                       bool useLocalSslSessionCache) {
    VEK_CHECK_RESULT(ChangeTlsSettings([handler](CurlTlsSettings& tls) { tls.certificateHandler = handler; }));
    VEK_CHECK_RESULT(ChangeSettings([&](ClientSettings& settings) {
        settings.connectionObserver = observer;
        settings.dns.customResolver = resolver;
        settings.checkCertificateRevocation = checkCertificateRevocation;
        settings.httpVersion = httpVersion;
        settings.proxyAuthorizationFlags = proxyAuthorizationFlags;
        settings.useLocalSslSessionCache = useLocalSslSessionCache;
    }));
}

void HttpClientImpl::DisableServerCertificateCheckOnEmptyCaCertificates() {
    VEK_TRACE_DEBUG(m_tracer) << kTag << "DisableServerCertificateCheckOnEmptyCaCertificates";
    VEK_CHECK_RESULT(
        ChangeTlsSettings([](CurlTlsSettings& tls) { tls.serverCertificateCheckOnEmptyCaCertificates = false; }));
}

vek::result_t HttpClientImpl::SetServerAuthenticationStrategy(ServerAuthenticationStrategy strategy) {
    if (!UsesVlxTrust(strategy))
        return vek::kOk;
    VEK_TRACE_INFO(m_tracer) << kTag << "m_serverAuthenticationStrategy is UseVlxTrust";
    const auto checker = std::make_shared<const tls::VlxCertificatesChecker>(m_context.host.Locator(), m_tracer,
                                                                             "httpcli\tvlx", strategy);
    VEK_CHECK_RESULT(ChangeTlsSettings([&](CurlTlsSettings& tls) { tls.vlxChecker = checker; }));
    return checker->HasVerifier() ? vek::kOk : vek::kNotSupported;
}

void HttpClientImpl::SetClientAuth(const ClientAuth& auth) {
    VEK_TRACE_NOTICE(m_tracer) << kTag << "-> SetClientAuth " << auth.certificate;
    VEK_CHECK_RESULT(ChangeTlsSettings([&](CurlTlsSettings& tls) { tls.clientAuth = auth; }));
}

}  // namespace wirehub::http_client
