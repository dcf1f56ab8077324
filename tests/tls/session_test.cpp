/*
 * Checks when a TLS session may be reused, at three levels. Whole connections to an OpenSSL server
 * show that a session is resumed under the terms it was made with and stored after a good
 * revocation verdict. DecodedSslSessions is then driven directly with handmade sessions, comparing
 * pointers to tell a kept object from a fresh decode. Last comes the cache of encoded sessions,
 * with its capacity and expiry. The connection tests pass one cache and one checker to all their
 * clients, so the order of connects matters.
 */
#include <ctime>
#include <thread>

#include "crypto/der.h"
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
        // The views are copied because they need not outlive the call. Clearing first leaves the
        // chain of the latest connection alone.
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
        // A resumed handshake sends no certificate to check, so if the stored session were reused
        // here, a client with an unrelated root would be let in.
        EXPECT_RESULT(connect(Certificate::Root()).result, kInvalidPeerCertificate);
        EXPECT_FALSE(connect(root, {.clientCertificateAuth = auth}).resumed);
        // Going back is a change of terms too: the session made with a client certificate is not
        // used without one.
        EXPECT_FALSE(connect(root).resumed);
        EXPECT_FALSE(connect(root, {}, "other.test").resumed);

        // Each lenient connect comes just before a strict one. Were its session resumed, the
        // strict one would succeed without making its own check.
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
    // Not resumed, so neither refused connect left a session behind. This one stores its own,
    // which the next resumes.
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
    // The chain runs from the root down to the server's own certificate. The empty staple shows
    // that nothing is carried over from the connection before.
    EXPECT_THAT(checker->chain, ElementsAre(root.Der(), plain.Issuer().Der(), plain.Der()));
    EXPECT_EQ(checker->staple, "");

    // The checker still answers kGood, so the refusal comes from the missing staple: this server
    // gets no -status_file, though its certificate demands one.
    EXPECT_RESULT(client.Connect(OpenSslServer(demanding)).result, kInvalidPeerCertificate);
    ASSERT_EQ(client.errors.verificationErrors.size(), 1u);
    EXPECT_RESULT(client.errors.verificationErrors[0].code, kCertificateUntrustedByOscpStappling);
}

/// A resumable session whose id is `id`.
crypto::SslSessionPtr MakeSession(std::string_view id) {
    // OpenSSL counts a session as resumable if it has an id or a ticket, and i2d_SSL_SESSION fails
    // without a cipher, so both are set. An id can have at most 32 bytes.
    crypto::SslSessionPtr session(SSL_SESSION_new());
    const unsigned char key[SSL_MAX_MASTER_KEY_LENGTH] = {};
    EXPECT_EQ(SSL_SESSION_set1_id(session.get(), vek::AsBytes(id).data(), id.size()), 1);
    EXPECT_EQ(SSL_SESSION_set1_master_key(session.get(), key, sizeof key), 1);
    EXPECT_EQ(SSL_SESSION_set_protocol_version(session.get(), TLS1_2_VERSION), 1);
    // SSL_CIPHER_find needs a connection to look up a suite by its two bytes, which is all that
    // these two objects are for. The cipher it finds is a static entry of OpenSSL and outlives
    // them.
    const crypto::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    const crypto::SslPtr ssl(SSL_new(context.get()));
    const unsigned char aes128GcmSha256[] = {0xc0, 0x2f};
    EXPECT_EQ(SSL_SESSION_set_cipher(session.get(), SSL_CIPHER_find(ssl.get(), aes128GcmSha256)), 1);
    return session;
}

vek::SecretBytes Encode(const SSL_SESSION* session) {
    return crypto::ToDer<vek::SecretBytes>(i2d_SSL_SESSION, session);
}

// The view points into the session and is valid only while the session lives. A temporary session
// inside EXPECT_EQ lives until the comparison is done.
std::string_view IdOf(const crypto::SslSessionPtr& session) {
    unsigned length = 0;
    const unsigned char* id = SSL_SESSION_get_id(session.get(), &length);
    return vek::AsText({id, length});
}

TEST(DecodedSslSessions, DecodeTheSameBytesOnceForEachServer) {
    tls::DecodedSslSessions decoded;
    const vek::SecretBytes first = Encode(MakeSession("first").get());
    const vek::SecretBytes second = Encode(MakeSession("second").get());

    // Holding kept to the end of the test stops its address from being reused, so a different
    // pointer later does mean a new decode.
    const crypto::SslSessionPtr kept = decoded.Decode("host", 443, first);
    ASSERT_TRUE(kept);
    EXPECT_EQ(IdOf(kept), "first");
    EXPECT_EQ(decoded.Decode("host", 443, first).get(), kept.get());
    EXPECT_NE(decoded.Decode("host", 444, first).get(), kept.get());
    EXPECT_NE(decoded.Decode("other", 443, first).get(), kept.get());

    // The cache has moved on, and back.
    EXPECT_EQ(IdOf(decoded.Decode("host", 443, second)), "second");
    // A server has one entry: the bytes of second displaced first, which has to be decoded anew.
    const crypto::SslSessionPtr again = decoded.Decode("host", 443, first);
    EXPECT_EQ(IdOf(again), "first");
    EXPECT_NE(again.get(), kept.get());

    EXPECT_FALSE(decoded.Decode("host", 443, vek::AsBytes("not a session")));
    decoded.Forget("host", 443);
    EXPECT_NE(decoded.Decode("host", 443, first).get(), again.get());
}

TEST(DecodedSslSessions, GiveOutAKeptSessionForItsOwnBytesWhileItIsResumable) {
    tls::DecodedSslSessions decoded;
    const crypto::SslSessionPtr session = MakeSession("kept");
    const vek::SecretBytes der = Encode(session.get());
    // Keep files an existing session under its bytes, so Decode returns that very object, with no
    // decoding, while the bytes match.
    decoded.Keep("host", 443, der, session.get());
    EXPECT_EQ(decoded.Decode("host", 443, der).get(), session.get());
    EXPECT_NE(decoded.Decode("host", 443, Encode(MakeSession("other").get())).get(), session.get());

    // As a connection that fails does to the session that it offered.
    decoded.Keep("host", 443, der, session.get());
    const crypto::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    // Marks the session as not resumable even though this context never held it. The mark is not
    // part of the encoding, so der still decodes to a resumable session, which then takes the
    // entry.
    SSL_CTX_remove_session(context.get(), session.get());
    ASSERT_FALSE(SSL_SESSION_is_resumable(session.get()));
    const crypto::SslSessionPtr fresh = decoded.Decode("host", 443, der);
    EXPECT_NE(fresh.get(), session.get());
    EXPECT_TRUE(SSL_SESSION_is_resumable(fresh.get()));
    EXPECT_EQ(decoded.Decode("host", 443, der).get(), fresh.get());
}

TEST(DecodedSslSessions, MakeWayForANewServerWithTheLeastRecentlyUsed) {
    tls::DecodedSslSessions decoded;
    const vek::SecretBytes der = Encode(MakeSession("id").get());
    std::vector<crypto::SslSessionPtr> kept;
    for (std::uint16_t port = 0; port < 16; ++port)
        kept.push_back(decoded.Decode("host", port, der));
    // Using port 0 again leaves port 1 as the least recently used of the 16, so port 16 pushes it
    // out. Port 1 is asked for last because decoding it anew displaces one more entry: port 3, as
    // 0 and 2 have just been used.
    EXPECT_EQ(decoded.Decode("host", 0, der).get(), kept[0].get());

    EXPECT_TRUE(decoded.Decode("host", 16, der));
    EXPECT_EQ(decoded.Decode("host", 0, der).get(), kept[0].get());
    EXPECT_EQ(decoded.Decode("host", 2, der).get(), kept[2].get());
    EXPECT_NE(decoded.Decode("host", 1, der).get(), kept[1].get());
}

TEST(DecodedSslSessions, KeepNoSessionPastItsLifetime) {
    tls::DecodedSslSessions decoded;
    const crypto::SslSessionPtr session = MakeSession("old");
    // Set before Encode, so the bytes carry the times too. Made 100 seconds ago with a life of 10,
    // the session ran out 90 seconds ago, and so did whatever is decoded from der.
    SSL_SESSION_set_time(session.get(), static_cast<long>(std::time(nullptr)) - 100);
    SSL_SESSION_set_timeout(session.get(), 10);
    const vek::SecretBytes der = Encode(session.get());

    decoded.Keep("host", 443, der, session.get());
    const crypto::SslSessionPtr first = decoded.Decode("host", 443, der);
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), session.get());
    // Decode does return an expired session but does not keep it, so a second call makes another.
    EXPECT_NE(decoded.Decode("host", 443, der).get(), first.get());

    // A live entry of the server goes when an expired session takes its place.
    const vek::SecretBytes live = Encode(MakeSession("live").get());
    const crypto::SslSessionPtr kept = decoded.Decode("host", 443, live);
    decoded.Keep("host", 443, der, session.get());
    EXPECT_NE(decoded.Decode("host", 443, live).get(), kept.get());
}

TEST(DecodedSslSessions, ServeThreadsAtOnce) {
    // Each thread has servers of its own: OpenSSL counts the references to a session where no sanitizer looks, so one
    // thread's release of another's session could not be told from a race.
    tls::DecodedSslSessions decoded;
    std::vector<std::thread> threads;
    for (const std::uint16_t first : {0, 4, 8, 12}) {
        threads.emplace_back([&decoded, first] {
            const std::string id = std::to_string(first);
            const crypto::SslSessionPtr session = MakeSession(id);
            const vek::SecretBytes der = Encode(session.get());
            for (int round = 0; round < 200; ++round) {
                // The threads use ports 0 to 3, 4 to 7, 8 to 11 and 12 to 15. These 16 servers all
                // fit at once, so no thread pushes out another's entry.
                const auto port = static_cast<std::uint16_t>(first + round % 4);
                decoded.Keep("host", port, der, session.get());
                EXPECT_EQ(IdOf(decoded.Decode("host", port, der)), id);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

TEST(SessionCache, KeepsAThousandSessionsAndDropsTheFirstToExpire) {
    const TestHost host;
    const auto cache = host.Create<ISslSessionCache>(kSslSessionCacheClassId);
    // With 1001 sessions stored, one has to go. It is port 7, the first to expire, though ports 0
    // to 6 were stored earlier: a lifetime of 0 outlasts 3'600'000 here.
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
    // The cache's own limit of 1 wins over the 3'600'000 that the session asks for.
    ASSERT_OK(vek::TryQueryInterface<ISslSessionCacheConstruct>(cache.get())->Construct({.sessionCacheMaxTimeout = 1}));
    ASSERT_OK(cache->StoreSession("host", 443, 3'600'000, vek::AsBytes("session")));
    vek::bytes_t session;
    EXPECT_TRUE(Eventually([&] { return cache->GetSession("host", 443, session) == vek::kNotFound; }));
    EXPECT_TRUE(host.Traces().Contains("Session is expired 'host': 443"));
}

}  // namespace
}  // namespace wirehub::test
