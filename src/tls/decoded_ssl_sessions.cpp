#include "tls/decoded_ssl_sessions.h"

#include <openssl/ssl.h>

#include <algorithm>

#include "crypto/der.h"

namespace wirehub::tls {
namespace {

crypto::SslSessionPtr Share(SSL_SESSION* session) noexcept {
    SSL_SESSION_up_ref(session);
    return crypto::SslSessionPtr(session);
}

}  // namespace

crypto::SslSessionPtr DecodedSslSessions::Decode(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der) {
    Server server(host, port);
    if (crypto::SslSessionPtr kept = Find(server, der))
        return kept;
    crypto::SslSessionPtr session = crypto::FromDer<crypto::SslSessionPtr>(d2i_SSL_SESSION, der);
    if (session)
        Put(std::move(server), der, Share(session.get()));
    return session;
}

void DecodedSslSessions::Keep(vek::string_view_t host, std::uint16_t port, vek::bytes_view_t der,
                              SSL_SESSION* session) {
    Put({std::string(host), port}, der, Share(session));
}

void DecodedSslSessions::Forget(vek::string_view_t host, std::uint16_t port) {
    const Server server(host, port);
    const std::lock_guard lock(m_mutex);
    m_sessions.erase(server);
}

crypto::SslSessionPtr DecodedSslSessions::Find(const Server& server, vek::bytes_view_t der) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_sessions.find(server);
    if (found == m_sessions.end() || !std::ranges::equal(found->second.der, der))
        return nullptr;
    // A failed connection marks the session that it offered as spent; decoding the bytes again makes a fresh one.
    if (!SSL_SESSION_is_resumable(found->second.session.get()))
        return nullptr;
    return Share(found->second.session.get());
}

void DecodedSslSessions::Put(Server server, vek::bytes_view_t der, crypto::SslSessionPtr session) {
    Decoded decoded{{der.begin(), der.end()}, std::move(session)};
    const std::lock_guard lock(m_mutex);
    if (m_sessions.size() >= kMaxServers && !m_sessions.contains(server))
        m_sessions.erase(m_sessions.begin());
    m_sessions.insert_or_assign(std::move(server), std::move(decoded));
}

}  // namespace wirehub::tls
