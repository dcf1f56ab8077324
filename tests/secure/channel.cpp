/*
 * Passes bytes between two in-memory sessions in place of a network: what one session has queued
 * is drained through a buffer of the caller's size and put into the other. Handshake has to run
 * first, since it sets the two results that ExpectDataFlows asserts before it seals anything.
 */
#include "channel.h"

namespace wirehub::test {

std::string Collect(ISecureSession& session, std::size_t bufferSize) {
    std::string bytes;
    std::vector<std::uint8_t> buffer(bufferSize);
    for (vek::bytes_view_t filled; session.GetNetworkData(buffer, filled) == vek::kOk && !filled.empty();)
        bytes += vek::AsText(filled);
    return bytes;
}

std::string Seal(ISecureSession& session, std::string text, std::size_t bufferSize) {
    EXPECT_OK(session.Encrypt({reinterpret_cast<std::uint8_t*>(text.data()), text.size()}));
    return Collect(session, bufferSize);
}

Opened Open(ISecureSession& session, std::string_view received, std::size_t bufferSize) {
    EXPECT_OK(session.PutNetworkData(vek::AsBytes(received)));
    Opened opened;
    std::vector<std::uint8_t> buffer(bufferSize);
    for (vek::bytes_view_t filled; (opened.result = session.Decrypt(buffer, filled)) == vek::kOk && !filled.empty();)
        opened.text += vek::AsText(filled);
    return opened;
}

void Channel::Handshake(std::size_t pieceSize) {
    const auto carry = [pieceSize](ISecureSession& from, ISecureSession& to, vek::result_t& result) {
        const std::string bytes = Collect(from);
        for (std::size_t offset = 0; offset < bytes.size(); offset += pieceSize) {
            EXPECT_OK(to.PutNetworkData(vek::AsBytes(std::string_view(bytes).substr(offset, pieceSize))));
            // A side that has finished or failed keeps that result: later pieces are still put
            // into it, but no longer drive its handshake.
            if (result == kSecureInProgress)
                result = to.Handshake();
        }
        return !bytes.empty();
    };
    serverResult = server->Handshake();
    clientResult = client->Handshake();
    // The single | matters: both directions must run in each round, while || would skip one
    // whenever the other had carried bytes. The loop ends when neither side has anything left to
    // send.
    while (carry(*client, *server, serverResult) | carry(*server, *client, clientResult)) {
    }
}

void Channel::ExpectDataFlows() const {
    ASSERT_OK(clientResult);
    ASSERT_OK(serverResult);
    std::string text;
    while (text.size() < 1 << 20)
        text += std::to_string(text.size());

    EXPECT_EQ(Seal(*client, ""), "");
    constexpr std::size_t kSmall = 100;
    EXPECT_TRUE(Open(*server, Seal(*client, text, kSmall), kSmall).text == text);
    std::string sealed = Seal(*server, text);
    sealed += Seal(*server, "and more");
    std::string arrived;
    // The 100-byte slices ignore where a sealed message ends, so a single Open may yield no text;
    // only the joined text is compared.
    for (std::size_t offset = 0; offset < sealed.size(); offset += kSmall)
        arrived += Open(*client, std::string_view(sealed).substr(offset, kSmall), kSmall).text;
    EXPECT_TRUE(arrived == text + "and more");
}

}  // namespace wirehub::test
