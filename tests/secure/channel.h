#pragma once

#include <vek/memory_cryptor.h>
#include <wirehub/secure_session.h>

#include "support/test_host.h"

namespace wirehub::test {

using Session = vek::objptr_t<ISecureSession>;

/// Everything that the session has for its peer.
std::string Collect(ISecureSession& session, std::size_t bufferSize = 4096);

/// Encrypts and collects.
std::string Seal(ISecureSession& session, std::string text, std::size_t bufferSize = 4096);

/// What Decrypt gives until it gives nothing, and its last result.
struct Opened {
    std::string text;
    vek::result_t result;
};
Opened Open(ISecureSession& session, std::string_view received, std::size_t bufferSize = 4096);

/// Plays the remoting channel between two sessions.
struct Channel {
    /// Runs both handshakes as far as they get, feeding `pieceSize` bytes before each call.
    void Handshake(std::size_t pieceSize = 1 << 20);

    /// Expects both to be established, and a megabyte to arrive whole each way through small buffers.
    void ExpectDataFlows() const;

    Session client;
    Session server;
    vek::result_t clientResult = kSecureInProgress;
    vek::result_t serverResult = kSecureInProgress;
};

class SecureTest : public testing::Test {
protected:
    Session Client(const auto& settings) const {
        Session session;
        VEK_CHECK_RESULT(factory->CreateClientSession(vek::RecordRef::To(settings), session.put()));
        return session;
    }

    Session Server(const auto& settings) const {
        vek::objptr_t<ISecureServerLogic> logic;
        VEK_CHECK_RESULT(factory->CreateServerLogic(vek::RecordRef::To(settings), logic.put()));
        Session session;
        VEK_CHECK_RESULT(logic->CreateSession(session.put()));
        VEK_CHECK_RESULT(
            session->SetClientInfo(vek::RecordRef::To(vek::remoting::TcpClientInfo{{.port = kClientPort}})));
        return session;
    }

    Channel Connect(const auto& clientSettings, const auto& serverSettings, std::size_t pieceSize = 1 << 20) const {
        Channel channel{Client(clientSettings), Server(serverSettings)};
        channel.Handshake(pieceSize);
        return channel;
    }

    vek::bytes_t Encrypted(const auto& text) const {
        vek::bytes_t encrypted;
        VEK_CHECK_RESULT(
            vek::TryGetInterface<vek::IMemoryCryptor>(host.Locator())->Encrypt(encrypted, vek::AsBytes(text)));
        return encrypted;
    }

    static constexpr std::uint16_t kClientPort = 4711;

    TestHost host;
    const vek::objptr_t<ISecureLogicFactory> factory = host.Create<ISecureLogicFactory>(kSecureLogicFactoryClassId);
};

}  // namespace wirehub::test
