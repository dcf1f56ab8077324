/*
 * Checks how configured versions, cipher suites and groups become OpenSSL settings. The conversion
 * functions are first compared with the exact strings they produce. Then real connections show the
 * effect: each configuration meets a server with restricted options, and the page or the failure
 * tells what was agreed. The last test covers values that are refused with kNotSupported or an
 * exception.
 */
#include "tls/context_setup.h"
#include "tls/tls_config_convert.h"
#include "tls_client.h"

namespace wirehub::test {
namespace {

using namespace tls_config_convert;
using Settings = TlsTest;
using Suites = vek::vector_t<CipherSuite>;

constexpr CipherSuite kTls13Aes128 = 0x0307ffff;
constexpr CipherSuite kTls13Aes256 = 0x0406ffff;
constexpr CipherSuite kAnyAes128 = 0x00010000;
constexpr CipherSuite kAnyRsa = 0x00000101;
constexpr CipherSuite kAnonymous = 0x0000ff00;
constexpr CipherSuite kNullSha256 = 0x03ff0101;

TEST(ConfigConversion, NamesSuitesAndGroups) {
    EXPECT_EQ(MakeCipherList({}), "");
    // The repeated suite is named once and the caller's order is kept. An empty list above stays
    // empty, without the !aNULL.
    EXPECT_EQ(MakeCipherList(Suites{0x03010101, 0x02010101, 0x03010101}), "AES128-SHA256:AES128-SHA:!aNULL");
    EXPECT_EQ(MakeCipherList(Suites{0x03070305, 0x0309010e, kTls13Aes128}),
              "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-CHACHA20-POLY1305:TLS_AES_128_GCM_SHA256");
    // The TLS 1.3 suites come out in an order of their own: AES-256 is asked for first but named
    // second.
    EXPECT_EQ(MakeTls13CipherSuites(MakeCipherList(Suites{kTls13Aes256, kTls13Aes128})),
              "TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384");
    // Six values give three names. The repeated 6 adds nothing, and a value that yields no name is
    // passed over, whereas MakeCipherList throws for an unknown suite.
    EXPECT_EQ(MakeGroupsList(Suites{9, 6, 6, 8, 5, 0xff}), "P-256:X25519:secp521r1");

    for (const CipherSuite unknown : {0x0307030fu, 0x03070005u, 0x030b0305u, 0x06070305u})
        EXPECT_RESULT(ResultOf([&] { MakeCipherList(Suites{unknown}); }), vek::kInvalidArgument);
    for (const SignatureAlgorithm unknown : {0x0001, 0x0102, 0x0400})
        EXPECT_RESULT(ResultOf([&] { MakeSignatureNids({&unknown, 1}); }), vek::kNotSupported);
}

TEST_F(Settings, ShowOnTheWire) {
    const Certificate certificate = root.Issue({.key = KeyType::kRsa2048});
    const CipherSuite p384 =
        MakeCipherSuite(KeyExchange::kP384, SuiteAuthentication::kRsa, BulkCipher::kAes128Gcm, SuiteMac::kSha256);
    // OpenSSL bars suites without authentication or encryption above security level 0, so the
    // server must lower it to offer them. The names of aNULL suites start with ADH or AECDH, so
    // "Cipher is A" matches them all.
    const std::vector<std::string> anonymous{"-tls1_2", "-cipher", "aNULL:@SECLEVEL=0"};
    const std::vector<std::string> unencrypted{"-tls1_2", "-cipher", "eNULL:@SECLEVEL=0"};
    // The line end in "TLSv1\n" keeps TLSv1.2 from matching, and the one after secp384r1 proves
    // that no other group was offered. Broad choices such as kAnyAes128 and kAnyRsa must not let
    // in anonymous or unencrypted suites, which have to be asked for by themselves.
    const struct {
        std::vector<std::string> server;
        TlsConfig config;
        const char* shown;  // Null when the two must not agree.
    } cases[] = {
        {{"-tls1"}, {}, "Protocol  : TLSv1\n"},
        {{"-tls1_1"}, {.supportedTlsVersion = TlsVersion::kTls12}, nullptr},
        {{"-tls1_2"}, {.supportedTlsVersion = TlsVersion::kTls13}, nullptr},
        {{"-tls1_2"}, {.cypherSuites = {p384}}, "Cipher is ECDHE-RSA-AES128-GCM-SHA256"},
        {{}, {.cypherSuites = {p384}}, "Supported groups: secp384r1\n"},
        {{}, {.cypherSuites = {kTls13Aes128}}, "Cipher is TLS_AES_128_GCM_SHA256"},
        {{"-tls1_2"}, {.cypherSuites = {kTls13Aes128}}, nullptr},
        {anonymous, {.cypherSuites = {kAnyAes128, kTls13Aes128}}, nullptr},
        {anonymous, {.supportedTlsVersion = TlsVersion::kTls12, .cypherSuites = {kAnyAes128, kTls13Aes128}}, nullptr},
        {anonymous, {.supportedTlsVersion = TlsVersion::kTls12, .cypherSuites = {kAnonymous}}, "Cipher is A"},
        {unencrypted, {.cypherSuites = {kAnyRsa}}, nullptr},
        {unencrypted, {.cypherSuites = {kNullSha256}}, "Cipher is NULL-SHA256"},
    };
    for (const auto& test : cases) {
        // The index of the case, which works because test refers to the array element itself and
        // not a copy.
        SCOPED_TRACE(&test - cases);
        const Outcome outcome = TlsClient(host, root, {test.config}).Connect(OpenSslServer(certificate, test.server));
        EXPECT_RESULT(outcome.result, test.shown ? vek::kOk : kSslConnectError);
        EXPECT_THAT(outcome.page, testing::HasSubstr(test.shown ? test.shown : ""));
    }
}

TEST_F(Settings, ThatOpenSslCannotMeetAreNotSupported) {
    const OpenSslServer server(root.Issue());
    EXPECT_RESULT(TlsClient(host, root, {{.supportedTlsVersion = TlsVersion{11}}}).Connect(server).result,
                  vek::kNotSupported);
    EXPECT_RESULT(TlsClient(host, root, {{.cypherSuites = {0x01030202}}}).Connect(server).result, vek::kNotSupported);

    // SetGroupsList is called on a bare context, so the bad name reaches OpenSSL directly. The
    // match leaves open what follows the colon.
    const crypto::SslContextPtr context(SSL_CTX_new(TLS_client_method()));
    EXPECT_THAT([&] { tls::SetGroupsList(nullptr, context.get(), "P-1"); },
                testing::ThrowsMessage<vek::exception>(testing::HasSubstr("Failed to set curves list Ssl error: ")));
}

}  // namespace
}  // namespace wirehub::test
