/*
 * Checks which certificate chains, host names and key strengths the TLS client accepts, and with
 * which code it refuses the others. Most tests issue certificates from the fixture's root, start
 * an OpenSslServer with them and compare the result of TlsClient::Connect. Two go without a
 * connection: the Diffie-Hellman test calls the security callback of an SSL_CTX directly, and the
 * host name test calls the matcher on a chain of one certificate. The tables hold one chain or
 * name per row, and each row names itself when it fails.
 */
#include <openssl/err.h>

#include "tls/context_setup.h"
#include "tls/host_name.h"
#include "tls/https_errors.h"
#include "tls/security_level.h"
#include "tls_client.h"
#include "vek/datetime/date_time.h"

namespace wirehub::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using tls::TlsSettings;
using Verification = TlsTest;
using Statuses = std::vector<std::uint32_t>;

// Validity limits are offsets from the present, so this certificate ran out an hour ago.
const CertificateSpec kExpired{.notAfter = -1h};
// A CA with this extension may vouch only for DNS names under example.org, so a leaf for localhost
// breaks the constraint.
const CertificateSpec kOnlyForExample{.extensions = {{"nameConstraints", "critical,permitted;DNS:example.org"}}};
constexpr std::uint8_t kServerAuthOid[] = {6, 8, 0x2b, 6, 1, 5, 5, 7, 3, 1};
constexpr std::uint8_t kCodeSigningOid[] = {6, 8, 0x2b, 6, 1, 5, 5, 7, 3, 3};

TEST_F(Verification, EachFaultOfAChainHasItsCode) {
    const Certificate rsa = root.IssueCa({.key = KeyType::kRsa1024});
    const TlsSettings modern{{.supportedTlsVersion = TlsVersion::kTls12}};
    // Key size limits count bytes: the 1024-bit key has 128, below the 256 that one row asks for,
    // while the same key passes where no such limit is set. SHA-1 is refused once the lowest
    // version is TLS 1.2, unless the settings list kRsaWithSha1 by name; MD5 and 512-bit keys are
    // refused under either version, and it makes no difference whether the weak key belongs to the
    // leaf or to its issuer.
    const struct {
        const char* name;
        Certificate server;
        TlsSettings settings;
        vek::result_t expected;
    } cases[] = {
        {"good", root.IssueCa().Issue(), {.certificatePurposeOid = kServerAuthOid}, vek::kOk},
        {"expired", root.Issue(kExpired), {}, kServerCertificateHasExpired},
        {"expired issuer", root.IssueCa(kExpired).Issue(), {}, kServerCertificateHasExpired},
        {"early", root.Issue({.notBefore = 1h}), {}, kServerCertificateIsNotYetValid},
        {"unknown root", Certificate::Root().Issue(), {}, kInvalidPeerCertificate},
        {"self-signed", Certificate::SelfSigned(), {}, kInvalidPeerCertificate},
        {"issued by a leaf", root.Issue({.commonName = "leaf"}).Issue(), {}, kInvalidPeerCertificate},
        {"name constraint", root.IssueCa(kOnlyForExample).Issue(), {}, kInvalidPeerCertificate},
        {"purpose", root.Issue(), {.certificatePurposeOid = kCodeSigningOid}, kInvalidPeerCertificate},
        {"small RSA key", rsa.Issue(), {{.certificateRsaPublicKeySize = 256}}, kUnexpectedKeySize},
        {"RSA key that will do", rsa.Issue(), modern, vek::kOk},
        {"small EC key", root.Issue(), {{.certificateECDSAPublicKeySize = 33}}, kUnexpectedKeySize},
        {"barred signature",
         root.Issue(),
         {{.serverCertificateSignatureAlgorithms = {kRsaWithSha256}}},
         kUnexpectedSignatureAlgorithm},
        {"SHA-1 by name",
         rsa.Issue({.digest = "SHA1"}),
         {{.supportedTlsVersion = TlsVersion::kTls12,
           .serverCertificateSignatureAlgorithms = {kRsaWithSha1, kEcdsaWithSha256}}},
         vek::kOk},
        {"SHA-1 from TLS 1.2", rsa.Issue({.digest = "SHA1"}), modern, kInvalidPeerCertificate},
        {"SHA-1 from TLS 1.0", rsa.Issue({.digest = "SHA1"}), {}, vek::kOk},
        {"MD5", rsa.Issue({.digest = "MD5"}), {}, kInvalidPeerCertificate},
        {"MD5 from TLS 1.2", rsa.Issue({.digest = "MD5"}), modern, kInvalidPeerCertificate},
        {"512 bits", root.Issue({.key = KeyType::kRsa512}), {}, kInvalidPeerCertificate},
        {"512 bits from TLS 1.2", root.IssueCa().Issue({.key = KeyType::kRsa512}), modern, kInvalidPeerCertificate},
        {"512-bit issuer", root.IssueCa({.key = KeyType::kRsa512}).Issue(), {}, kInvalidPeerCertificate},
    };
    for (const auto& [name, certificate, settings, expected] : cases) {
        SCOPED_TRACE(name);
        // A new client for each row starts with an empty error record, which the last check of the
        // loop relies on.
        TlsClient client(host, root, settings);
        // The server is held to TLS 1.2 in every row, so rows that differ by version differ in the
        // lowest version the client is set to accept, not in the one negotiated.
        EXPECT_RESULT(client.Connect(OpenSslServer(certificate, {"-tls1_2"})).result, expected);
        EXPECT_EQ(client.errors.empty(), expected == vek::kOk);
    }
}

TEST_F(Verification, OnlyTheSettingsExcuseAWrongNameOrAnUnknownRoot) {
    const OpenSslServer server(root.Issue());
    // This strategy accepts an unknown root and a wrong name only while the client has no root.
    // The last check gives it a root that did not issue the server's certificate, and the chain is
    // refused again.
    const TlsSettings lax{.serverAuthenticationStrategy = ServerAuthenticationStrategy::kDontUseCaCertificates};
    EXPECT_RESULT(TlsClient(host, root).Connect(server, "other.test").result, kInvalidPeerCertificate);
    // The name to verify is other.test even though the SNI sent is localhost, so a matching SNI
    // does not rescue a wrong name.
    EXPECT_RESULT(TlsClient(host, root).Connect(server, "other.test", "localhost").result, kInvalidPeerCertificate);
    EXPECT_OK(TlsClient(host, root, {.skipCheckCertSubject = true}).Connect(server, "other.test").result);
    EXPECT_RESULT(TlsClient(host, {}).Connect(server).result, kInvalidPeerCertificate);
    EXPECT_OK(TlsClient(host, {}, lax).Connect(server, "other.test").result);
    EXPECT_RESULT(TlsClient(host, Certificate::Root(), lax).Connect(server).result, kInvalidPeerCertificate);
}

TEST_F(Verification, TheTrustedTimeDecidesAndErrorsAreRecorded) {
    const OpenSslServer server(root.IssueCa({.commonName = "Issuer"}).Issue(kExpired));
    TlsClient client(host, root);
    EXPECT_RESULT(client.Connect(server).result, kServerCertificateHasExpired);
    ASSERT_EQ(client.errors.verificationErrors.size(), 1u);
    // The record holds the whole chain: the leaf, its issuer and the root.
    EXPECT_EQ(client.errors.verificationErrors[0].certificates.certificates.size(), 3u);
    EXPECT_THAT(vek::trace::ToText(client.errors).c_str(),
                testing::StartsWith("Verification Error [0xa0010017 (ServerCertificateHasExpired); localhost : ; #0;\n"
                                    "{ issuer '/CN=Issuer': 0x"));

    // The client's services hold a pointer to this clock, so the existing client sees the change.
    // The leaf expired one hour ago and the clock goes back two, which puts the check an hour
    // before expiry.
    host.Time().Set(vek::datetime::GetSystemTimeAsFileTime() - 2h);
    EXPECT_OK(client.Connect(server).result);
}

TEST_F(Verification, TheHandlerSeesEveryFindingLeafFirstAndHasTheLastWord) {
    std::vector<Statuses> seen;
    std::string leaf;
    std::uint32_t refused = 0;
    const auto handler = [&](const tls::CertificatesHandlerRequest& request) {
        leaf = vek::AsText(request.chain[0].der);
        // Each call appends its own list of statuses, so the length of seen also tells how often
        // the handler was asked.
        std::ranges::transform(request.chain, std::back_inserter(seen.emplace_back()), &CertificateChainEntry::status);
        // Only the leaf's status is tested against the mask. While refused is 0 the handler
        // accepts every chain, whatever its findings.
        return (request.chain[0].status & refused) == 0;
    };
    TlsClient client(host, root, {.certificatesHandler = handler});

    const Certificate underExpired = root.IssueCa(kExpired).Issue();
    // Two faults at once: the wrong name is reported on the leaf and the expiry on the issuer,
    // while the root stays at 0. Neither stops the connection, as the handler accepts.
    EXPECT_OK(client.Connect(OpenSslServer(underExpired), "other.test").result);
    EXPECT_THAT(std::exchange(seen, {}),
                ElementsAre(Statuses{kCertificateSubjectMismatch, kCertificateTimeInvalid, 0}));
    EXPECT_EQ(leaf, underExpired.Der());

    // In both of these OpenSSL reports an error after the handler has accepted the chain.
    refused = kCertificateOtherError;
    EXPECT_RESULT(client.Connect(OpenSslServer(root.IssueCa(kOnlyForExample).Issue())).result, kInvalidPeerCertificate);
    // The handler was asked twice for one connection, first with a chain without findings and then
    // with the late error placed on the leaf. The mask turns down the second call, and that
    // decides the result.
    EXPECT_THAT(seen, ElementsAre(Statuses{0, 0, 0}, Statuses{kCertificateOtherError, 0, 0}));
    // With the mask moved to the time bit, an unknown root alone is accepted, but an expired leaf
    // under such a root is refused, and with the code for expiry.
    refused = kCertificateTimeInvalid;
    EXPECT_OK(client.Connect(OpenSslServer(Certificate::Root().Issue())).result);
    EXPECT_RESULT(client.Connect(OpenSslServer(Certificate::Root().Issue(kExpired))).result,
                  kServerCertificateHasExpired);
}

TEST_F(Verification, NeitherACommonNameNorAWildcardEscapesNameConstraints) {
    const Certificate limited =
        root.IssueCa({.extensions = {{"nameConstraints",
                                      "critical,permitted;DNS:example.org,excluded;DNS:bank.example.org,"
                                      "excluded;IP:10.0.0.0/255.0.0.0"}}});
    const struct {
        const char *commonName, *alternativeNames, *host;
        vek::result_t expected;
    } cases[] = {
        {"victim.test", "DNS:example.org", "victim.test", kInvalidPeerCertificate},
        {"*.victim.test", "", "www.victim.test", kInvalidPeerCertificate},
        {"intranet", "", "intranet", kInvalidPeerCertificate},
        {"10.0.0.1", "DNS:example.org", "10.0.0.1", kInvalidPeerCertificate},
        {"any", "DNS:*.example.org", "bank.example.org", kInvalidPeerCertificate},
        {"any", "DNS:*.example.org", "www.example.org", vek::kOk},
        {"www.example.org", "DNS:example.org", "www.example.org", kInvalidPeerCertificate},
        {"www.example.org", "", "www.example.org", vek::kOk},
    };
    for (const auto& [commonName, alternativeNames, name, expected] : cases) {
        const OpenSslServer server(
            limited.Issue({.commonName = commonName, .extensions = {{"subjectAltName", alternativeNames}}}));
        EXPECT_RESULT(TlsClient(host, root).Connect(server, name).result, expected) << name;
    }
}

/// Whether the client's policy accepts a server's DH group of this prime. The system's OpenSSL offers no
/// finite-field DHE suite below TLS 1.3, so the question goes to the policy that a handshake would ask.
bool AcceptsDhGroup(TlsVersion lowest, BIGNUM* (*prime)(BIGNUM*)) {
    const crypto::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    tls::SetTlsVersion(context.get(), lowest);
    tls::SetSecurityLevel(context.get(), lowest, {}, "");
    const platform::UniqueHandle<DH, DH_free> group(DH_new());
    BIGNUM* generator = BN_new();
    BN_set_word(generator, 2);
    // DH_set0_pqg takes ownership of the prime and the generator, so neither is freed here. The
    // prime function allocates a new number when it is given null.
    DH_set0_pqg(group.get(), prime(nullptr), nullptr, generator);
    // The callback is called as OpenSSL would call it for a temporary DH key, only without an SSL.
    // OpenSSL rates a 1024-bit prime at 80 security bits and a 768-bit one at 0.
    const auto policy = SSL_CTX_get_security_callback(context.get());
    return policy(nullptr, context.get(), SSL_SECOP_TMP_DH, DH_security_bits(group.get()), 0, group.get(),
                  SSL_CTX_get0_security_ex_data(context.get())) == 1;
}

TEST(SecurityPolicy, ADhGroupUnder1024BitsIsRefused) {
    // Both versions are tried because the limit must hold even where the client still accepts TLS
    // 1.0.
    for (const TlsVersion lowest : {TlsVersion::kTls10, TlsVersion::kTls12}) {
        EXPECT_TRUE(AcceptsDhGroup(lowest, BN_get_rfc2409_prime_1024)) << static_cast<int>(lowest);
        EXPECT_FALSE(AcceptsDhGroup(lowest, BN_get_rfc2409_prime_768)) << static_cast<int>(lowest);
    }
}

bool IsFor(const Certificate& certificate, const char* name) {
    const crypto::X509StackPtr chain(sk_X509_new_null());
    sk_X509_push(chain.get(), certificate.Native());
    return tls::MatchesHostName(chain.get(), name);
}

TEST(HostName, FollowsRfc6125) {
    const struct {
        const char *commonName, *alternativeNames;
        std::vector<const char*> matches, others;
    } cases[] = {
        {"common.test",
         "DNS:*.a.test,DNS:x*z.test,DNS:10.0.0.2,IP:10.0.0.1,IP:::1",
         {"WWW.a.test", "10.0.0.1", "::1", "[::1]"},
         {"common.test", "a.test", "b.www.a.test", "www.a.test.evil", "xyz.test", "10.0.0.2", "::10.0.0.1", ""}},
        {"localhost", "DNS:other.test", {"other.test"}, {"localhost"}},
        {"localhost", "IP:127.0.0.1", {"localhost", "127.0.0.1"}, {"other.test"}},
        {"any", "DNS:*", {}, {"localhost"}},
        {"any", "DNS:local*", {}, {"localhost"}},
        {"any", "DNS:*.com,DNS:www.*.com", {}, {"a.com", "www.a.com"}},
        {"*.a.test", "", {"b.a.test"}, {"a.test", "c.b.a.test"}},
        {"*.test", "", {}, {"a.test"}},
        {"*.0.0.3", "", {}, {"10.0.0.3"}},
        {"10.0.0.4", "", {}, {"10.0.0.4"}},
    };
    for (const auto& [commonName, alternativeNames, matches, others] : cases) {
        const Certificate certificate =
            Certificate::SelfSigned({.commonName = commonName, .extensions = {{"subjectAltName", alternativeNames}}});
        for (const char* name : matches)
            EXPECT_TRUE(IsFor(certificate, name)) << alternativeNames << " " << name;
        for (const char* name : others)
            EXPECT_FALSE(IsFor(certificate, name)) << alternativeNames << " " << name;
    }
}

}  // namespace
}  // namespace wirehub::test
