/*
 * Drives TLS sessions with certificates and with preshared keys, first against each other in
 * memory and then against the openssl command over a loopback socket. The fixture supplies one
 * trusted chain, one certificate from a foreign root and a key callback, and each test spoils a
 * single part of an otherwise working setup. Both the handshake results and what happens to data
 * afterwards are checked, because a session that rejected its peer must neither send nor deliver
 * anything.
 */
#include <netinet/in.h>
#include <sys/socket.h>

#include "channel.h"
#include "platform/descriptor.h"
#include "support/pki.h"
#include "support/process.h"

namespace wirehub::test {
namespace {

using namespace vek::remoting;
using namespace std::literals;

constexpr auto kIdentity = "device-17"sv;
constexpr auto kKey = "0123456789abcdef0123456789abcdef"sv;
// The characters of kKey as hex bytes, the form in which openssl takes a key: "0" is 30 and "a" is
// 61. The two constants must change together.
constexpr auto kKeyInHex = "3031323334353637383961626364656630313233343536373839616263646566";

vek::bytes_t Bytes(const std::string& der) {
    return vek::ToBytes(vek::AsBytes(der));
}

// Hands out the key in the encrypted form it was given and keeps the port and suite of the latest
// request. The key is filled in even for an unknown identity; the result alone tells the session
// to reject it.
struct KeyStore final : vek::Implements<ITlsPskCallback> {
    explicit KeyStore(vek::bytes_t key) : stored(std::move(key)) {}

    vek::result_t RequestPresharedKey(vek::RecordRef clientInfo, iana_cipher_suite::cipher_suite cipherSuite,
                                      vek::bytes_view_t identity, vek::bytes_t& key) override {
        port = clientInfo.As<TcpClientInfo>()->remoteEndpoint.port;
        suite = cipherSuite.low;
        key = stored;
        return vek::AsText(identity) == kIdentity ? vek::kOk : vek::kNotFound;
    }

    const vek::bytes_t stored;
    int port = 0;
    int suite = 0;
};

class Tls : public SecureTest {
protected:
    // Sends the issuer along with the certificate, since the other side knows only root and needs
    // the CA in between to build the chain.
    TlsServerSecurity ServerWith(const Certificate& own, bool verifyPeer = false, TlsCiphers ciphers = {}) const {
        return {{Bytes(own.Der()), Bytes(own.Issuer().Der())},
                Bytes(own.KeyDer()),
                verifyPeer,
                {Bytes(root.Der())},
                kDefaultChainDepth,
                ciphers};
    }

    TlsClientSecurity ClientWith(const Certificate& own, TlsCiphers ciphers = {}) const {
        return {{Bytes(root.Der())},
                kDefaultChainDepth,
                {Bytes(own.Der()), Bytes(own.Issuer().Der())},
                Bytes(own.KeyDer()),
                ciphers};
    }

    TlsPskClientSecurity PskClient(iana_cipher_suite::cipher_suite suite = DefaultPskCipherSuite,
                                   std::string_view identity = kIdentity, std::string_view key = kKey) const {
        return {suite, Encrypted(identity), Encrypted(key)};
    }

    // Encrypt must fail and also leave nothing queued, so that no part of the secret can reach the
    // peer.
    static void ExpectRefusesData(ISecureSession& session, vek::result_t result) {
        std::uint8_t secret[] = {1, 2, 3};
        EXPECT_RESULT(session.Encrypt(secret), result);
        EXPECT_EQ(Collect(session), "");
    }

    const Certificate root = Certificate::Root();
    // Issued by a CA below root, and valid for both roles because the tests use it for client and
    // server alike.
    const Certificate leaf = root.IssueCa().Issue({.extensions = {{"extendedKeyUsage", "serverAuth,clientAuth"}}});
    const Certificate stranger = Certificate::Root().Issue();
    const vek::objptr_t<KeyStore> keys = vek::MakeObject<KeyStore>(Encrypted(kKey));
};

TEST_F(Tls, AMutualHandshakeByteByByteThenDataThenAnOrderlyClose) {
    const Channel channel =
        Connect(ClientWith(leaf, TlsCiphers::Strong), ServerWith(leaf, true, TlsCiphers::Strong), 1);
    channel.ExpectDataFlows();

    // Closing takes both sides. The client has announced its end but remains in progress until the
    // server's answer arrives, so the order of the following steps matters.
    EXPECT_RESULT(channel.client->Shutdown(), kSecureInProgress);
    const Opened closed = Open(*channel.server, Collect(*channel.client));
    // Success without text is how an orderly close looks to the reader.
    EXPECT_OK(closed.result);
    EXPECT_EQ(closed.text, "");
    // Completes at once, because the client's announcement has already been read.
    EXPECT_OK(channel.server->Shutdown());
    EXPECT_OK(channel.client->PutNetworkData(vek::AsBytes(Collect(*channel.server))));
    EXPECT_OK(channel.client->Shutdown());
}

TEST_F(Tls, NullEncryptionShowsTheDataAndStillProtectsIt) {
    const Certificate rsa = root.Issue({.key = KeyType::kRsa2048});
    const Channel channel =
        Connect(TlsClientSecurity{.rootCertificates = {Bytes(root.Der())}, .ciphers = TlsCiphers::NullEncryption},
                ServerWith(rsa, false, TlsCiphers::NullEncryption));
    std::string sealed = Seal(*channel.client, "pay 1");
    // The text must be readable in the sealed bytes, or replace would throw. The replacement has
    // the same length, so the record stays well formed and only the integrity check can notice it.
    sealed.replace(sealed.find("pay 1"), 5, "pay 9");
    EXPECT_RESULT(Open(*channel.server, sealed).result, kSecureProtocolError);
}

TEST_F(Tls, AFlippedBitIsReportedAfterTheGoodBytesBeforeIt) {
    const Channel channel = Connect(ClientWith(leaf), ServerWith(leaf));
    const std::string good = Seal(*channel.client, "good");
    std::string bad = Seal(*channel.client, "bad");
    bad.back() ^= 1;
    // A TLS record header takes 5 bytes, so 7 bytes end inside the record's body: nothing can be
    // delivered yet.
    EXPECT_RESULT(Open(*channel.server, good.substr(0, 7)).result, kSecureInProgress);
    // The rest of the good record, the damaged one and a later one arrive together. The text
    // before the damage is kept, and "after" is never delivered.
    const Opened opened = Open(*channel.server, good.substr(7) + bad + Seal(*channel.client, "after"));
    EXPECT_EQ(opened.text, "good");
    EXPECT_RESULT(opened.result, kSecureProtocolError);
    // The failed decryption left an alert queued in the server. The client has to see an error
    // there, not a normal end of data.
    EXPECT_RESULT(Open(*channel.client, Collect(*channel.server)).result, kSecureProtocolError)
        << "the alert is no orderly close";
}

TEST_F(Tls, AnUntrustedPeerGetsNoData) {
    const Channel badServer = Connect(ClientWith(leaf), ServerWith(stranger));
    EXPECT_RESULT(badServer.clientResult, kSecurePeerNotVerified);
    ExpectRefusesData(*badServer.client, kSecurePeerNotVerified);
    // The server can still encrypt, and its data does reach the client, which must go on reporting
    // the failed verification.
    EXPECT_RESULT(Open(*badServer.client, Seal(*badServer.server, "lies")).result, kSecurePeerNotVerified);

    TlsClientSecurity keyless = ClientWith(leaf), shallow = ClientWith(leaf);
    keyless.privateKey.clear();
    // The chain has a CA between leaf and root, which is more than a depth of 0 admits.
    shallow.maxChainDepth = 0;
    // Here the server demands a certificate: one from a foreign root and one without its private
    // key both end the handshake on its side.
    EXPECT_RESULT(Connect(ClientWith(stranger), ServerWith(leaf, true)).serverResult, kSecureProtocolError);
    EXPECT_RESULT(Connect(keyless, ServerWith(leaf, true)).serverResult, kSecureProtocolError);
    EXPECT_RESULT(Connect(shallow, ServerWith(leaf)).clientResult, kSecurePeerNotVerified);
}

TEST_F(Tls, BadSettingsMakeNothing) {
    const std::function<void(TlsServerSecurity&)> faults[] = {
        [](auto& settings) { settings.certificateChain[0].push_back(0); },
        [](auto& settings) { settings.certificateChain.clear(); },
        [](auto& settings) { settings.rootCertificates.clear(); },
        [](auto& settings) { settings.ciphers = TlsCiphers{3}; },
        [&](auto& settings) { settings.privateKey = Bytes(stranger.KeyDer()); },
    };
    for (const auto& spoil : faults) {
        // Each fault gets fresh settings that would work by themselves, so an exception can only
        // come from that fault. Peer verification is on, which makes the root certificates
        // necessary.
        TlsServerSecurity settings = ServerWith(leaf, true);
        spoil(settings);
        EXPECT_ANY_THROW(Server(settings));
    }
    EXPECT_ANY_THROW(Server(ClientWith(leaf)));
    EXPECT_ANY_THROW(Server(TlsPskServerSecurity{}));
    // A list with no available suite is an error, whereas one usable entry among unavailable ones
    // is enough, as the preshared key test shows.
    EXPECT_ANY_THROW(Server(TlsPskServerSecurity{{{0x13, 0x77}}, keys}));
    EXPECT_ANY_THROW(Client(TlsClientSecurity{}));
    EXPECT_ANY_THROW(Client(PskClient({0x13, 0x77})));
    // The settings are valid for creating a session but are no client info record, so they are
    // rejected by result and not by exception.
    EXPECT_RESULT(Client(PskClient())->SetClientInfo(vek::RecordRef::To(PskClient())), vek::kInvalidArgument);
}

TEST_F(Tls, APresharedKeyConnectsOnlyThoseWhoKnowIt) {
    // The unavailable suite comes first and is skipped with a trace; the handshake then settles on
    // the default one.
    const TlsPskServerSecurity server{{{0x13, 0x77}, DefaultPskCipherSuite}, keys};
    Connect(PskClient(), server, 1).ExpectDataFlows();
    // The callback has seen the port given to SetClientInfo and the low byte of the suite in use.
    EXPECT_EQ(std::pair(keys->port, keys->suite), std::pair(int{kClientPort}, 2));
    EXPECT_TRUE(host.Traces().Contains("1 out of 2 cipher suites are not available"));

    // A suite the server does not offer, an unknown identity and a wrong key look the same from
    // outside: both ends report the same error.
    for (const auto& client : {PskClient({0x13, 0x01}), PskClient(DefaultPskCipherSuite, "other"),
                               PskClient(DefaultPskCipherSuite, kIdentity, "the wrong key")}) {
        const Channel channel = Connect(client, server);
        EXPECT_RESULT(channel.clientResult, kSecureProtocolError);
        EXPECT_RESULT(channel.serverResult, kSecureProtocolError);
    }
    // Certificates and preshared keys do not mix: neither kind of server accepts a client of the
    // other kind.
    EXPECT_RESULT(Connect(ClientWith(leaf), server).serverResult, kSecureProtocolError);
    EXPECT_RESULT(Connect(PskClient(), ServerWith(leaf)).serverResult, kSecureProtocolError);
    EXPECT_TRUE(host.Traces().Contains(", TLS PSK callback is not set"));
    EXPECT_FALSE(host.Traces().Contains(kKey) || host.Traces().Contains(kIdentity));
}

/// A session on a socket whose other end is the openssl command.
class OpenSslPeer {
public:
    OpenSslPeer(Session session, std::vector<std::string> command) : m_session(std::move(session)) {
        const std::uint16_t port = FreePort();
        const sockaddr_in endpoint{
            .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
        const auto* address = reinterpret_cast<const sockaddr*>(&endpoint);
        // Limits the wait on this socket, so that a silent peer makes recv fail instead of hanging
        // the test.
        const timeval patience{kPatienceMs / 1000};
        ::setsockopt(m_socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof(patience));

        // Has to be read before "openssl" is put in front, after which front() no longer names the
        // tool.
        const bool serves = command.front() == "s_server";
        command.insert(command.begin(), "openssl");
        command.insert(command.end(), {serves ? "-accept" : "-connect", "127.0.0.1:" + std::to_string(port), "-quiet"});
        // For s_client the socket must be listening before the program starts, or its connection
        // would be refused. For s_server the order is reversed: start it, wait for the port, then
        // connect.
        VEK_CHECK(serves ||
                  (::bind(m_socket.Get(), address, sizeof(endpoint)) == 0 && ::listen(m_socket.Get(), 1) == 0));
        m_program.emplace(command);
        if (serves) {
            m_program->WaitUntilListening(port);
            VEK_CHECK(::connect(m_socket.Get(), address, sizeof(endpoint)) == 0);
        } else {
            // The accepted connection replaces the listening socket, so Send and Receive work the
            // same in both roles.
            m_socket = platform::Descriptor(::accept(m_socket.Get(), nullptr, nullptr));
        }
    }

    vek::result_t Handshake() {
        for (;; m_session->PutNetworkData(vek::AsBytes(Receive()))) {
            const vek::result_t result = m_session->Handshake();
            // Sent before the result is examined, because a finished or failed handshake can still
            // leave a last message or an alert for the peer.
            Send(Collect(*m_session));
            if (result != kSecureInProgress)
                return result;
        }
    }

    void ExpectConversation() {
        ASSERT_OK(Handshake()) << m_program->Errors();
        Send(Seal(*m_session, "ping\n"));
        EXPECT_TRUE(m_program->WaitForOutput("ping"));
        m_program->Send("pong\n");
        std::string answer;
        // Records without application data, such as TLS 1.3 session tickets, may arrive first and
        // open to no text.
        while (answer.empty())
            answer = Open(*m_session, Receive()).text;
        EXPECT_EQ(answer, "pong\n");
    }

private:
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and kill the whole
    // test program.
    void Send(std::string_view bytes) const { ::send(m_socket.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    std::string Receive() const {
        char bytes[4096];
        const ssize_t size = ::recv(m_socket.Get(), bytes, sizeof(bytes), 0);
        // Zero means that the peer closed the connection, and a negative size an error or a
        // timeout; the program's own messages are added to explain either.
        VEK_CHECK(size > 0, "The peer is gone: ", m_program->Errors());
        return std::string(bytes, size);
    }

    const Session m_session;
    platform::Descriptor m_socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    // Optional because the program can start only after the port is chosen and, for s_client, the
    // socket listens. As the last member it is destroyed first, while the socket is still open.
    std::optional<Process> m_program;
};

TEST_F(Tls, TalksToOpenSslInBothRoles) {
    const TempDir folder;
    const PemFiles files = leaf.WriteFiles(folder);
    // The capital -Verify makes s_server insist on a client certificate, while -verify makes
    // s_client check the server's. With -verify_return_error a bad chain ends the connection
    // instead of only being printed.
    const auto withCertificate = [&](const char* tool, const char* verify) -> std::vector<std::string> {
        return {tool,      "-cert",   files.certificate, "-cert_chain", files.chain, "-key",
                files.key, "-CAfile", files.ca,          verify,        "3",         "-verify_return_error"};
    };
    OpenSslPeer(Client(ClientWith(leaf)), withCertificate("s_server", "-Verify")).ExpectConversation();
    OpenSslPeer(Server(ServerWith(leaf, true)), withCertificate("s_client", "-verify")).ExpectConversation();

    // The command takes a bare key to be one for TLS_AES_128_GCM_SHA256.
    const std::string identity(kIdentity);
    OpenSslPeer(Client(PskClient({0x13, 0x01})), {"s_server", "-nocert", "-psk", kKeyInHex, "-psk_identity", identity})
        .ExpectConversation();
    OpenSslPeer(Server(TlsPskServerSecurity{{{0x13, 0x01}}, keys}),
                {"s_client", "-psk", kKeyInHex, "-psk_identity", identity})
        .ExpectConversation();

    // Kept in a variable so that it can be examined after the temporary peer is gone. The server
    // offers just a certificate, which a client set up with a preshared key must not accept in its
    // place.
    const Session fooled = Client(PskClient());
    EXPECT_RESULT(OpenSslPeer(fooled, {"s_server", "-cert", files.certificate, "-key", files.key}).Handshake(),
                  kSecurePeerNotVerified);
    ExpectRefusesData(*fooled, kSecurePeerNotVerified);
}

}  // namespace
}  // namespace wirehub::test
