#pragma once

#include <vek/containers.h>
#include <vek/secret.h>

#include <ctime>
#include <mutex>

#include "crypto/handles.h"
#include "crypto/loader.h"

namespace wirehub::tls {

/// The session that a server's cached bytes stand for, kept beside those bytes. A session cache hands the same bytes to
/// every connection until a newer session replaces them, and decoding them, the server's certificate and its key above
/// all, costs about as much as the resumed handshake itself. The cache stays the only judge of which session a
/// connection may offer: a session kept here stands only for bytes equal to its own.
///
/// Only a cache that outlives its requests may have one: a kept session holds the server's master key, and it lives no
/// longer than its cache entry would (the session's own lifetime, from when it was made), the least recently used
/// making way past kMaxServers. OpenSSL wipes the key when the last reference to a session goes.
///
/// On TLS 1.2 a session stays resumable after a connection resumed with it, so a decoded session serves every
/// connection to its server. On TLS 1.3 OpenSSL marks it spent once it resumed a handshake, and the gain is Keep's: a
/// fresh ticket is kept as it was received and serves the next connection undecoded. Safe from any thread.
class DecodedSslSessions {
public:
    DecodedSslSessions();

    /// A session that `der` encodes, or null when the bytes do not decode.
    crypto::SslSessionPtr Decode(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der);

    /// Keeps `session` as what `der` encodes. Nothing may change it any more: a connection's own session is no such
    /// thing, but a copy of it that was taken with the bytes is. Without memory it keeps nothing.
    void Keep(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der, SSL_SESSION* session) noexcept;

    /// Lets go of the server's session when the cache has none, so that no key outlives its cached bytes for long.
    void Forget(vek::string_view_t host, std::uint16_t port) noexcept;

private:
    /// Enough for the servers that one client speaks to by turns.
    static constexpr std::size_t kMaxServers = 16;

    struct Decoded {
        vek::string_t host;
        std::uint16_t port = 0;
        vek::SecretBytes der;
        crypto::SslSessionPtr session;
        std::time_t expiry = 0;
        std::uint64_t lastUse = 0;  ///< A tick of m_uses.
    };

    crypto::SslSessionPtr Find(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der) noexcept;
    void Put(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der,
             crypto::SslSessionPtr session) noexcept;

    /// The kept session of the server, or null. Drops the sessions that have expired.
    Decoded* Lookup(vek::string_view_t host, std::uint16_t port) noexcept;
    void Remove(Decoded& decoded) noexcept;

    const crypto::CryptoSslLoader::Reference m_loader;
    std::mutex m_mutex;                 ///< Guards the members below.
    vek::vector_t<Decoded> m_sessions;  ///< Never more than kMaxServers, all reserved up front.
    std::uint64_t m_uses = 0;
};

}  // namespace wirehub::tls
