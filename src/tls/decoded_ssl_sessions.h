#pragma once

#include <vek/containers.h>
#include <vek/secret.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "crypto/handles.h"
#include "crypto/loader.h"

namespace wirehub::tls {

/// The session that a server's cached bytes stand for, kept beside those bytes. A session cache hands the same bytes to
/// every connection until a newer session replaces them, and decoding them, the server's certificate and its key above
/// all, costs about as much as the resumed handshake itself. The cache stays the only judge of which session a
/// connection may offer: a session kept here stands only for bytes equal to its own. Safe from any thread.
class DecodedSslSessions {
public:
    /// A session that `der` encodes, or null when the bytes do not decode.
    crypto::SslSessionPtr Decode(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der);

    /// Keeps `session` as what `der` encodes. Nothing may change it any more: a connection's own session is no such
    /// thing, but a copy of it that was taken with the bytes is.
    void Keep(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der, SSL_SESSION* session);

    /// Lets go of the server's session when the cache has none, so that no key outlives its cached bytes for long.
    void Forget(vek::string_view_t host, std::uint16_t port);

private:
    /// Enough for the servers that one client speaks to by turns.
    static constexpr std::size_t kMaxServers = 16;

    using Server = std::pair<std::string, std::uint16_t>;

    struct Decoded {
        vek::SecretBytes der;
        crypto::SslSessionPtr session;
    };

    crypto::SslSessionPtr Find(const Server& server, vek::bytes_view_t der);
    void Put(Server server, vek::bytes_view_t der, crypto::SslSessionPtr session);

    const crypto::CryptoSslLoader::Reference m_loader;
    std::mutex m_mutex;  ///< Guards m_sessions.
    std::map<Server, Decoded> m_sessions;
};

}  // namespace wirehub::tls
