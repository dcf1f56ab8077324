#include "tls/ssl_session_cache.h"
#include "tls_client.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;

class ScriptedChecker final : public vek::Implements<tls::ICertificatesRevocationChecker> {
public:
    pplx::task<CertRevokeStatus> CheckCertificatesRevocation(CheckPolicy, const std::optional<ProxySettings>*,
                                                             const vek::CancellationToken&, vek::ITracer*,
                                                             vek::string_view_t, DerChain der,
                                                             vek::bytes_view_t response,
                                                             vek::datetime::DateTime) override {
        chain.clear();
        for (const vek::bytes_view_t certificate : der)
            chain.emplace_back(vek::AsText(certificate));
        staple = vek::AsText(response);
        return pplx::task_from_result(verdict);
    }

    CertRevokeStatus verdict = CertRevokeStatus::kGood;
    std::vector<std::string> chain;
    std::string staple;
};

class Sessions : public TlsTest {
protected:
    const vek::objptr_t<ScriptedChecker> checker = vek::MakeObject<ScriptedChecker>();
    const tls::SslServices services{.sessionCache = tls::CreateLocalSslSessionCache(host.Tracer()),
                                    .revocationChecker = checker};
    const tls::TlsSettings revocation{{.checkCertificateRevocation = true}};
};

TEST_F(Sessions, AreResumedOnlyUnderTheSameTerms) {
    const tls::TlsSettings lax{.serverAuthenticationStrategy = ServerAuthenticationStrategy::kDontUseCaCertificates};
    const Certificate user = root.Issue();
    ClientAuth auth{.certificate = user.Pem().c_str()};
    vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator())
        ->Encrypt(auth.encryptedPrivateKey, vek::AsBytes(user.KeyPem()));

    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        SCOPED_TRACE(version);
        const OpenSslServer server(root.Issue(), {version});
        const auto connect = [&](const std::optional<Certificate>& trusted, tls::TlsSettings settings = {},
                                 const char* sni = "") {
            return TlsClient(host, trusted, std::move(settings), services).Connect(server, "localhost", sni);
        };
        EXPECT_FALSE(connect(root).resumed);
        EXPECT_TRUE(connect(root).resumed);
        EXPECT_RESULT(connect(Certificate::Root()).result, kInvalidPeerCertificate);
        EXPECT_FALSE(connect(root, {.clientCertificateAuth = auth}).resumed);
        EXPECT_FALSE(connect(root).resumed);
        EXPECT_FALSE(connect(root, {}, "other.test").resumed);

        EXPECT_OK(connect({}, lax).result);
        EXPECT_RESULT(connect({}).result, kInvalidPeerCertificate);
        EXPECT_OK(connect({}, {.certificatesHandler = [](const auto&) { return true; }}).result);
        EXPECT_RESULT(connect({}, {.certificatesHandler = [](const auto&) { return false; }}).result,
                      kInvalidPeerCertificate);
    }
}

TEST_F(Sessions, AreStoredOnlyAfterAGoodVerdict) {
    const OpenSslServer server(root.Issue(), {"-tls1_2"});
    TlsClient client(host, root, revocation, services);
    checker->verdict = CertRevokeStatus::kRevoked;
    EXPECT_RESULT(client.Connect(server).result, kServerCertificateIsRevoked);
    checker->verdict = CertRevokeStatus::kUnknown;
    EXPECT_RESULT(client.Connect(server).result, kInvalidPeerCertificate);
    checker->verdict = CertRevokeStatus::kGood;
    EXPECT_FALSE(client.Connect(server).resumed);
    EXPECT_TRUE(client.Connect(server).resumed);
}

TEST_F(Sessions, EachConnectionBringsItsOwnChainAndStapleToTheCheck) {
    const TempDir folder;
    const Certificate demanding = root.Issue({.extensions = {{"tlsfeature", "status_request"}}});
    const std::string response = demanding.MakeOcspResponse({});
    TlsClient client(host, root, revocation, services);
    EXPECT_OK(client.Connect(OpenSslServer(demanding, {"-status_file", folder.Write("staple", response)})).result);
    EXPECT_EQ(checker->staple, response);

    const Certificate plain = root.IssueCa().Issue();
    EXPECT_OK(client.Connect(OpenSslServer(plain)).result);
    EXPECT_THAT(checker->chain, ElementsAre(root.Der(), plain.Issuer().Der(), plain.Der()));
    EXPECT_EQ(checker->staple, "");

    EXPECT_RESULT(client.Connect(OpenSslServer(demanding)).result, kInvalidPeerCertificate);
    ASSERT_EQ(client.errors.verificationErrors.size(), 1u);
    EXPECT_RESULT(client.errors.verificationErrors[0].code, kCertificateUntrustedByOscpStappling);
}

TEST(SessionCache, KeepsAThousandSessionsAndDropsTheFirstToExpire) {
    const TestHost host;
    const auto cache = host.Create<ISslSessionCache>(kSslSessionCacheClassId);
    for (std::uint16_t port = 0; port <= 1000; ++port)
        ASSERT_OK(cache->StoreSession("host", port, port == 7 ? 3'600'000 : 0, vek::AsBytes(std::to_string(port))));

    vek::bytes_t session;
    for (std::uint16_t port = 0; port <= 1000; ++port)
        ASSERT_RESULT(cache->GetSession("host", port, session), port == 7 ? vek::kNotFound : vek::kOk);
    EXPECT_RESULT(cache->GetSession("other", 1, session), vek::kNotFound);

    ASSERT_OK(cache->StoreSession("host", 9, 0, vek::AsBytes("newer")));
    ASSERT_OK(cache->GetSession("host", 9, session));
    EXPECT_EQ(vek::AsText(session), "newer");
}

TEST(SessionCache, ExpiresSessionsAtItsOwnLimit) {
    const TestHost host;
    const auto cache = host.Create<ISslSessionCache>(kSslSessionCacheClassId);
    ASSERT_OK(vek::TryQueryInterface<ISslSessionCacheConstruct>(cache.get())->Construct({.sessionCacheMaxTimeout = 1}));
    ASSERT_OK(cache->StoreSession("host", 443, 3'600'000, vek::AsBytes("session")));
    vek::bytes_t session;
    EXPECT_TRUE(Eventually([&] { return cache->GetSession("host", 443, session) == vek::kNotFound; }));
    EXPECT_TRUE(host.Traces().Contains("Session is expired 'host': 443"));
}

}  // namespace
}  // namespace wirehub::test
