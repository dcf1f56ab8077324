#include <vek/memory_cryptor.h>
#include <wirehub/http_feature_flags.h>

#include "curl_test.h"
#include "support/nginx.h"
#include "support/openssl_server.h"
#include "support/scripted_trust_service.h"
#include "support/squid.h"
#include "vek/datetime/date_time.h"

namespace wirehub::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr std::uint8_t kCodeSigningOid[] = {6, 8, 0x2b, 6, 1, 5, 5, 7, 3, 3};
const CertificateSpec kForAnotherName{.commonName = "other.test", .extensions = {{"subjectAltName", "DNS:other.test"}}};

struct Handler final : vek::Implements<ICertificateHandler> {
    vek::result_t ValidateCertificateChain(const CertificateRequestInfo&,
                                           std::span<const CertificateChainEntry> chain) override {
        auto& statuses = seen.emplace_back();
        for (const CertificateChainEntry& entry : chain)
            statuses.push_back(entry.status);
        return verdict;
    }

    vek::result_t verdict = vek::kOk;
    std::vector<std::vector<std::uint32_t>> seen;
};

class Tls : public CurlTest {
protected:
    Tls() { config.flags |= http_client_flags::kReportHttpsErrors; }

    /// With a new client, from a new server.
    vek::result_t FetchFrom(const Certificate& certificate, const std::vector<std::string>& serverOptions = {}) {
        const OpenSslServer server(certificate, serverOptions);
        NewClient();
        return Fetch(server.Url()).result;
    }

    /// The code of the last error that the host was told of since the previous call.
    vek::result_t LastReported() {
        const auto reports = host.CertificateErrors().Take();
        return reports.empty() ? vek::kOk : reports.back().verificationErrors.back().code;
    }

    const vek::objptr_t<Handler> handler = vek::MakeObject<Handler>();
};

TEST_F(Tls, EachFaultOfAChainIsRefusedWhoeverVerifies) {
    const Certificate constrained =
        pki.root.IssueCa({.extensions = {{"nameConstraints", "critical,permitted;DNS:example.org"}}});
    const std::pair<Certificate, vek::result_t> cases[] = {
        {pki.root.IssueCa().Issue(), vek::kOk},
        {Certificate::SelfSigned(), kInvalidPeerCertificate},
        {Certificate::Root().Issue(), kInvalidPeerCertificate},
        {pki.root.Issue({.notAfter = -1h}), kServerCertificateHasExpired},
        {pki.root.IssueCa({.notBefore = 1h}).Issue(), kServerCertificateIsNotYetValid},
        {constrained.Issue(), kInvalidPeerCertificate},
        {pki.root.Issue({.key = KeyType::kRsa512}), kInvalidPeerCertificate},
        {pki.root.Issue(kForAnotherName), kInvalidPeerCertificate},
    };
    // A trust service that knows nothing takes the verification out of libcurl's hands.
    const auto service = vek::MakeObject<ScriptedTrustService>();
    host.Locator()->Register<crypto::vlx::IVlxService>(service);
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        const auto& [certificate, expected] = test;
        const OpenSslServer server(certificate, {"-tls1_2"});
        config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseCaCertificates;
        NewClient();
        EXPECT_RESULT(Fetch(server.Url()).result, expected == vek::kOk ? vek::kOk : kInvalidPeerCertificate);

        service->flags.assign(certificate.Chain().size(), 0);
        config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseVlxTrustMode1;
        NewClient();
        EXPECT_RESULT(Fetch(server.Url()).result, expected);
        EXPECT_RESULT(LastReported(), expected);
    }
}

TEST_F(Tls, TheModulesOwnRulesHoldAloneAndAgainstTheHandler) {
    const std::pair<void (*)(HttpClientConfig&), vek::result_t> cases[] = {
        {[](auto& c) { c.certificateECDSAPublicKeySize = 48; }, kUnexpectedKeySize},
        {[](auto& c) { c.serverCertificateSignatureAlgorithms = {kRsaWithSha256}; }, kUnexpectedSignatureAlgorithm},
        {[](auto& c) { c.certOid = kCodeSigningOid; }, kInvalidPeerCertificate},
    };
    const HttpClientConfig plain = config;
    for (const auto& [change, code] : cases) {
        for (ICertificateHandler* judge : std::initializer_list<ICertificateHandler*>{nullptr, handler.get()}) {
            change(config = plain);
            config.certificateHandler = judge;
            EXPECT_RESULT(FetchFrom(pki.server), kInvalidPeerCertificate);
            EXPECT_RESULT(LastReported(), code);
        }
    }
    host.Flags().Set(features::kDisableStrictCertificate, "true");
    EXPECT_OK(FetchFrom(pki.server));
}

TEST_F(Tls, SettingsNarrowOrWidenWhatIsAccepted) {
    EXPECT_OK(FetchFrom(pki.server, {"-tls1"}));
    config.supportedTlsVersion = TlsVersion::kTls13;
    EXPECT_RESULT(FetchFrom(pki.server, {"-tls1_2"}), kSslConnectError);
    EXPECT_RESULT(LastReported(), kSslConnectError);
    config.cypherSuites = {
        MakeCipherSuite(KeyExchange::kAny, SuiteAuthentication::kAny, BulkCipher::kAes128Gcm, SuiteMac::kSha256)};
    EXPECT_OK(FetchFrom(pki.server));
    EXPECT_RESULT(FetchFrom(pki.server, {"-ciphersuites", "TLS_AES_256_GCM_SHA384"}), kSslConnectError);

    config.flags |= http_client_flags::kSkipCheckCertSubject;
    EXPECT_OK(FetchFrom(pki.root.Issue(kForAnotherName)));
    EXPECT_RESULT(FetchFrom(Certificate::SelfSigned()), kInvalidPeerCertificate);
    host.Time().Set(vek::datetime::GetSystemTimeAsFileTime() + 2h);
    EXPECT_RESULT(FetchFrom(pki.root.Issue({.notAfter = 1h})), kServerCertificateHasExpired);

    config = {};
    config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kDontUseCaCertificates;
    EXPECT_OK(FetchFrom(Certificate::SelfSigned(kForAnotherName)));
}

TEST_F(Tls, TheHandlerJudgesEachHandshakeOnceAndAfresh) {
    const HttpServer second(Echo, {.tls = pki.root.IssueCa().Issue(kForAnotherName).WriteFiles(pki.folder, "second")});
    const HttpServer first([&](const SeenRequest&) { return Redirect(302, second.Url()); },
                           {.tls = Certificate::Root().Issue().WriteFiles(pki.folder, "first")});
    config.certificateHandler = handler.get();
    EXPECT_OK(Fetch(first.Url()).result);
    EXPECT_THAT(handler->seen, ElementsAre(ElementsAre(0x01), ElementsAre(0x10, 0, 0)));
    handler->verdict = vek::kFalse;
    EXPECT_RESULT(FetchFrom(pki.server), kInvalidPeerCertificate);
}

TEST_F(Tls, TheTrustServiceVouchesForAChainButNotForAName) {
    const auto service = vek::MakeObject<ScriptedTrustService>();
    host.Locator()->Register<crypto::vlx::IVlxService>(service);
    service->flags = {1, 3};
    config.caCertificates = {};
    config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseVlxTrustMode2;
    const Certificate issuer = Certificate::Root().IssueCa();
    EXPECT_OK(FetchFrom(issuer.Issue()));
    EXPECT_RESULT(FetchFrom(issuer.Issue(kForAnotherName)), kInvalidPeerCertificate);
}

TEST_F(Tls, ConnectionsAndSessionsAreSharedOnlyUnderEqualTrust) {
    const HttpServer server(Echo, {.tls = pki.files});
    EXPECT_OK(Fetch(server.Url()).result);
    config.connectionIdleTimeout = 0;
    NewClient();
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_EQ(server.Connections(), 1u);
    config.connectionIdleTimeout.reset();
    NewClient();
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_TRUE(server.Requests().back().resumed);

    Trust(Certificate::Root());
    NewClient();
    EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);

    Trust(pki.root);
    NewClient();
    PinTo(server.Port());
    EXPECT_OK(Fetch("https://localhost/").result);
    EXPECT_RESULT(Fetch("https://other.test/").result, kInvalidPeerCertificate);
    config.certificateHandler = handler.get();
    NewClient();
    EXPECT_OK(Fetch("https://other.test/").result);
    handler->verdict = vek::kFalse;
    NewClient();
    EXPECT_RESULT(Fetch("https://other.test/").result, kInvalidPeerCertificate);
}

TEST_F(Tls, TheSystemsAuthoritiesAreNeverTrusted) {
    const HttpServer server(Echo, {.tls = pki.files});
    ::setenv("SSL_CERT_FILE", pki.files.ca.c_str(), 1);
    ::setenv("SSLKEYLOGFILE", (pki.folder / "keys").c_str(), 1);
    Trust(Certificate::Root());
    EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
    EXPECT_FALSE(host.Traces().Contains("/etc/ssl"));
    EXPECT_FALSE(std::filesystem::exists(pki.folder / "keys"));
}

TEST_F(Tls, ShowsItsClientCertificateAndResumesAgainstOpenSsl) {
    const Certificate identity =
        pki.root.Issue({.commonName = "the-client", .extensions = {{"extendedKeyUsage", "clientAuth"}}});
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        const OpenSslServer server(pki.server,
                                   {version, "-Verify", "2", "-verify_return_error", "-CAfile", pki.files.ca});
        config.clientCertificateAuth = ClientAuth{.certificate = identity.Pem().c_str()};
        vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator())
            ->Encrypt(config.clientCertificateAuth->encryptedPrivateKey, vek::AsBytes(identity.KeyPem()));
        NewClient();
        EXPECT_THAT(Fetch(server.Url()).body, AllOf(HasSubstr("New, TLS"), HasSubstr("CN=the-client")));
        EXPECT_THAT(Fetch(server.Url()).body, HasSubstr("Reused, TLS"));

        config.clientCertificateAuth.reset();
        NewClient();
        EXPECT_TRUE(vek::Failed(Fetch(server.Url()).result));
    }
}

TEST_F(Tls, ACustomNameGoesIntoTheHelloOverHttp2AndThroughAProxy) {
    const Squid squid;
    const OpenSslServer server(pki.server, {"-servername", "custom.test", "-cert2", pki.files.certificate, "-key2",
                                            pki.files.key, "-servername_fatal"});
    const Nginx nginx(
        {.tls = pki.files, .http2 = true, .directives = "location / { return 200 $ssl_server_name$http2; }"});
    const auto fetch = [&](const std::string& url, const char* sni) {
        const auto call = vek::MakeObject<Call>();
        vek::TryQueryInterface<IHttpClientAsyncWithSni>(NewClient().get())
            ->Request(url.c_str(), sni, options, HttpMethod::kGet, nullptr, call->sink.get(), call.get(),
                      call->handle.put());
        return call->Wait();
    };
    EXPECT_OK(fetch(server.Url(), "custom.test").result);
    EXPECT_RESULT(fetch(server.Url(), "").result, kSslConnectError);
    EXPECT_RESULT(fetch(nginx.Url(), std::string(300, 'a').c_str()).result, kSslConnectError);

    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    EXPECT_EQ(fetch(nginx.Url(), "custom.test").body, "custom.testh2");
    config.proxySettings = {u"127.0.0.1", squid.Port()};
    config.connectionIdleTimeout = 0;
    EXPECT_EQ(fetch(nginx.Url(), "proxied.test").body, "proxied.testh2");
    EXPECT_TRUE(squid.WaitForRequest("CONNECT"));
}

TEST_F(Tls, AnObserverHearsOfEachStageInOrder) {
    struct Observer final : vek::Implements<IHttpConnectionObserver, IHttpConnectionObserver2> {
        vek::result_t QueryInterface(vek::iid_t iid, void** out) noexcept override {
            return extended ? Implements::QueryInterface(iid, out) : vek::kInterfaceNotSupported;
        }

        vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo& connection) override {
            events +=
                vek::trace::ToText(state, ' ', connection.host, ' ', connection.endpoint.address.ToIpv4() >> 24, ';');
            return vek::kOk;
        }

        vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo2& connection) override {
            EXPECT_EQ(connection.localEndpoint.port != 0, state == ConnectionState::kConnected);
            return HandleConnectionEvent(state, static_cast<const ConnectionInfo&>(connection));
        }

        bool extended = false;
        vek::string_t events;
    };
    const HttpServer server(Echo, {.tls = pki.files});
    for (const bool extended : {false, true}) {
        const auto observer = vek::MakeObject<Observer>();
        observer->extended = extended;
        config.connectionObserver = observer.get();
        config.connectionIdleTimeout = 0;
        NewClient();
        Fetch(LocalUrl(server.Port(), "https://127.0.0.1"));
        EXPECT_EQ(observer->events,
                  vek::string_t("0 127.0.0.1 127;2 127.0.0.1 0;") + (extended ? "3 127.0.0.1 127;" : ""));
    }
}

}  // namespace
}  // namespace wirehub::test
