#include "tls/decoded_ssl_sessions.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <new>

#include "crypto/der.h"

namespace wirehub::tls {
namespace {

/// When the cache lets go of the session's bytes: it keeps them for the lifetime hint, or for its longest without one,
/// counted from the store, which comes after the session was made.
std::time_t ExpiryOf(const SSL_SESSION* session) noexcept {
    const long hint = static_cast<long>(SSL_SESSION_get_ticket_lifetime_hint(session));
    return static_cast<std::time_t>(SSL_SESSION_get_time(session)) +
           (hint > 0 ? hint : SSL_SESSION_get_timeout(session));
}

}  // namespace

DecodedSslSessions::DecodedSslSessions() {
    m_sessions.reserve(kMaxServers);
}

crypto::SslSessionPtr DecodedSslSessions::Decode(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der) {
    if (crypto::SslSessionPtr kept = Find(host, port, der))
        return kept;
    crypto::SslSessionPtr session = crypto::FromDer<crypto::SslSessionPtr>(d2i_SSL_SESSION, der);
    if (session)
        Put(host, port, der, crypto::Retain(session.get()));
    return session;
}

void DecodedSslSessions::Keep(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der,
                              SSL_SESSION* session) noexcept {
    Put(host, port, der, crypto::Retain(session));
}

void DecodedSslSessions::Forget(vek::string_view_t host, std::uint16_t port) noexcept {
    const std::lock_guard lock(m_mutex);
    if (Decoded* found = Lookup(host, port))
        Remove(*found);
}

crypto::SslSessionPtr DecodedSslSessions::Find(vek::string_view_t host, std::uint16_t port,
                                               vek::bytes_view_t der) noexcept {
    const std::lock_guard lock(m_mutex);
    Decoded* found = Lookup(host, port);
    if (!found || !std::ranges::equal(found->der, der))
        return nullptr;
    // OpenSSL marks a session spent once a TLS 1.3 handshake resumed with it, or a connection that offered it failed;
    // decoding the bytes again makes a fresh one.
    if (!SSL_SESSION_is_resumable(found->session.get()))
        return nullptr;
    found->lastUse = ++m_uses;
    return crypto::Retain(found->session.get());
}

void DecodedSslSessions::Put(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der,
                             crypto::SslSessionPtr session) noexcept {
    const std::time_t expiry = ExpiryOf(session.get());
    try {
        // Everything that allocates comes before the lock; what follows only moves.
        Decoded decoded{vek::string_t(host), port, {der.begin(), der.end()}, std::move(session), expiry};
        const std::lock_guard lock(m_mutex);
        decoded.lastUse = ++m_uses;
        Decoded* earlier = Lookup(host, port);
        if (expiry <= std::time(nullptr)) {
            if (earlier)
                Remove(*earlier);
            return;
        }
        if (earlier) {
            *earlier = std::move(decoded);
            return;
        }
        if (m_sessions.size() >= kMaxServers)
            Remove(*std::ranges::min_element(m_sessions, {}, &Decoded::lastUse));
        m_sessions.push_back(std::move(decoded));
    } catch (const std::bad_alloc&) {
        // The session serves its connection all the same; the next one decodes it again.
    }
}

DecodedSslSessions::Decoded* DecodedSslSessions::Lookup(vek::string_view_t host, std::uint16_t port) noexcept {
    const std::time_t now = std::time(nullptr);
    for (std::size_t i = 0; i < m_sessions.size();) {
        if (m_sessions[i].expiry <= now)
            Remove(m_sessions[i]);
        else
            ++i;
    }
    const auto found = std::ranges::find_if(
        m_sessions, [&](const Decoded& decoded) { return decoded.port == port && decoded.host == host; });
    return found == m_sessions.end() ? nullptr : &*found;
}

void DecodedSslSessions::Remove(Decoded& decoded) noexcept {
    if (&decoded != &m_sessions.back())
        decoded = std::move(m_sessions.back());
    m_sessions.pop_back();
}

}  // namespace wirehub::tls
