/*
 * Connects a TLS client to an OpenSSL server that demands a client certificate, and checks how the
 * handshake ends for each way to supply one. The certificate comes either from the settings, with
 * its key encrypted, or from a prompt whose scripted answer hands over an object that signs. The
 * connects of a test share the fixture's prompt and client, so the prompt's answer is set before
 * each connect that uses it. Success shows as the user's name in the returned page, failure as a
 * result code.
 */
#include "support/host_certificate.h"
#include "tls_client.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

// TLS 1.3 ties the ECDSA hash to the curve, so a P-384 key needs the SHA384 entry there, and RSA
// signs with PSS alone. DSA has no place in TLS 1.3, so its entry serves TLS 1.2.
constexpr const char* kAccepted = "RSA-PSS+SHA256:RSA+SHA256:ECDSA+SHA256:ECDSA+SHA384:DSA+SHA256";

/// A host that never signs: `cancellation` is requested while the handshake waits for it.
class IdleSigner final : public vek::Implements<IClientCertificate, ISignOperation> {
public:
    IdleSigner(const Certificate& certificate, vek::CancellationSource& cancellation)
        : m_der(certificate.Der()), m_cancellation(cancellation) {}

    vek::result_t GetCertificateChain(vek::vector_t<vek::bytes_t>& chain) override {
        chain = {vek::ToBytes(vek::AsBytes(m_der))};
        return vek::kOk;
    }

    // The signer is its own operation, so Cancel sets a flag on the object that the test holds.
    // The callback is left uncalled, so no signature arrives.
    vek::result_t Sign(const KeyKind&, vek::bytes_view_t, ISignCallback*, ISignOperation** operation) override {
        *operation = vek::objptr_t(this).detach();
        return vek::kOk;
    }

    // Requesting cancellation from inside the wait makes it certain to come while a signature is
    // outstanding, without a second thread or timing.
    vek::result_t Wait() override {
        m_cancellation.RequestCancel();
        return vek::kOk;
    }

    vek::result_t TimedWait(std::uint32_t) override { return Wait(); }

    vek::result_t Cancel() override {
        cancelled = true;
        return vek::kOk;
    }

    bool cancelled = false;

private:
    const std::string m_der;
    vek::CancellationSource& m_cancellation;
};

class ClientCertificates : public TlsTest {
protected:
    // -Verify demands a certificate, and -verify_return_error makes a failed check end the
    // handshake. The server knows the root alone, so a user issued by an intermediate CA passes
    // only if the client sends that CA too.
    OpenSslServer Serve(const char* version) const {
        return OpenSslServer(root.Issue(), {version, "-client_sigalgs", kAccepted, "-Verify", "5",
                                            "-verify_return_error", "-CAfile", m_folder.Write("ca.crt", root.Pem())});
    }

    Certificate MakeUser(KeyType key) const { return root.IssueCa().Issue({.commonName = "the user", .key = key}); }

    Outcome ConnectWith(const vek::objptr_t<IClientCertificate>& certificate, const char* version) {
        prompt->answer = [certificate](auto* callback) {
            return callback->OnCertificateRequestCompleted(vek::kOk, certificate.get());
        };
        return client.Connect(Serve(version));
    }

    // Must stay above client, whose initializer reads it: members are initialized in the order of
    // declaration.
    const vek::objptr_t<CertificatePrompt> prompt = vek::MakeObject<CertificatePrompt>();
    TlsClient client{host, root, {.clientCertificateRequest = prompt}};

private:
    TempDir m_folder;
};

TEST_F(ClientCertificates, AKeyGivenOutrightIsDecryptedAndUsed) {
    const Certificate user = root.Issue({.commonName = "the user", .key = KeyType::kRsa2048});
    const OpenSslServer server = Serve("-tls1_3");
    const auto connect = [&](const std::string& key) {
        ClientAuth auth{.certificate = user.Pem().c_str()};
        vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator())->Encrypt(auth.encryptedPrivateKey, vek::AsBytes(key));
        return TlsClient(host, root, {.clientCertificateAuth = auth}).Connect(server);
    };
    EXPECT_THAT(connect(user.KeyPem()).page, HasSubstr("CN=the user"));
    // A PEM key has these words in its header, so tracing the decrypted key would show here.
    EXPECT_FALSE(host.Traces().Contains("PRIVATE KEY"));
    EXPECT_RESULT(connect("").result, kInvalidPeerCertificate);
    EXPECT_RESULT(connect("no key").result, kInvalidPeerCertificate);
}

TEST_F(ClientCertificates, TheHostSignsAndItsChainIsSent) {
    const std::pair<KeyType, const char*> cases[] = {{KeyType::kP256, "-tls1_2"},
                                                     {KeyType::kP256, "-tls1_3"},
                                                     {KeyType::kP384, "-tls1_3"},
                                                     {KeyType::kRsa2048, "-tls1_2"},
                                                     {KeyType::kDsa2048, "-tls1_2"}};
    for (const auto& [key, version] : cases) {
        EXPECT_THAT(ConnectWith(vek::MakeObject<HostCertificate>(MakeUser(key)), version).page,
                    HasSubstr("CN=the user"))
            << static_cast<int>(key) << version;
    }
    EXPECT_TRUE(prompt->asked.serverName == u"localhost");
    EXPECT_THAT(prompt->asked.issuerDistinguishedNames,
                testing::ElementsAre(crypto::ToDer(i2d_X509_NAME, X509_get_subject_name(root.Native()))));
}

TEST_F(ClientCertificates, WhatTheHostCannotSignEndsTheHandshake) {
    EXPECT_RESULT(ConnectWith(vek::MakeObject<HostCertificate>(MakeUser(KeyType::kRsa1024)), "-tls1_3").result,
                  kUnexpectedTlsProtocol);

    for (const KeyType key : {KeyType::kP256, KeyType::kRsa1024, KeyType::kDsa2048}) {
        const auto certificate = vek::MakeObject<HostCertificate>(MakeUser(key));
        // Far longer than these keys can sign: RSA with 1024 bits gives 128 bytes. Each of the
        // three keys leaves the trace once, hence the count below.
        certificate->forged = vek::bytes_t(40'000, 0x7f);
        EXPECT_RESULT(ConnectWith(certificate, "-tls1_2").result, kSslConnectError);
    }
    EXPECT_EQ(host.Traces().Count("The signature is too long"), 3u);
}

TEST_F(ClientCertificates, CancellingReachesAHostThatIsSigning) {
    const auto signer = vek::MakeObject<IdleSigner>(root.Issue(), client.cancellation);
    EXPECT_RESULT(ConnectWith(signer, "-tls1_2").result, kSslConnectError);
    EXPECT_TRUE(signer->cancelled);
}

TEST_F(ClientCertificates, ARefusedOrCancelledPromptEndsTheHandshake) {
    const OpenSslServer server = Serve("-tls1_3");
    prompt->answer = [](auto*) { return vek::kNotReady; };
    EXPECT_RESULT(client.Connect(server).result, vek::kNotReady);
    prompt->answer = [](auto* callback) {
        return callback->OnCertificateRequestCompleted(vek::kAccessDenied, nullptr);
    };
    EXPECT_RESULT(client.Connect(server).result, vek::kAccessDenied);
    prompt->answer = [](auto* callback) { return callback->OnCertificateRequestCompleted(vek::kOk, nullptr); };
    EXPECT_RESULT(client.Connect(server).result, vek::kNotFound);

    // Holding the callback keeps the request open after the prompt returns kOk, so the
    // cancellation meets a pending prompt. That ends in kOperationCancelled, whereas cancelling a
    // signature ends in kSslConnectError.
    vek::objptr_t<IClientCertificateRequestCallback> unanswered;
    prompt->answer = [&](auto* callback) {
        unanswered = callback;
        client.cancellation.RequestCancel();
        return vek::kOk;
    };
    EXPECT_RESULT(client.Connect(server).result, vek::kOperationCancelled);
    EXPECT_TRUE(prompt->cancelled);
}

}  // namespace
}  // namespace wirehub::test
