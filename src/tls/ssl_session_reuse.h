#pragma once

#include <vek/secret.h>
#include <vek/tracer.h>
#include <wirehub/ssl_session_cache.h>

#include <chrono>
#include <optional>

#include "tls/decoded_ssl_sessions.h"
#include "tls/fingerprint.h"

namespace wirehub::tls {

/// What a session was established under. A resumed handshake verifies nothing and presents no certificate, so a
/// session is resumed only under the very same terms.
struct SessionTerms {
    /// Everything that decides whether a server is accepted: a Fingerprint of the settings. Where a callback of the
    /// host has a say, it is a MakeUniqueDigest that is kept as long as that callback.
    Digest trustSettings{};

    /// The name that the certificate is checked against.
    vek::string_view_t checkedName;
    vek::string_view_t sni;

    /// Stands for the client certificate; zeros for none.
    Digest clientIdentity{};
};

/// Offers a connection its cached session and stores the new one, for both HTTP stacks. It serves one connection at a
/// time and is not synchronised. Nothing in it fails a connection.
class SslSessionReuse {
public:
    using NewSessionCallback = int (*)(SSL*, SSL_SESSION*);

    /// `cache` may be null; `decoded` serves every connection to that cache, and is null where the cache dies with its
    /// request. With `checkRevocation`, a session is held back until OnRevocationPassed.
    SslSessionReuse(vek::ITracer* tracer, ISslSessionCache* cache, DecodedSslSessions* decoded, bool checkRevocation);

    /// Called before the ClientHello is made. `callback` must lead to OnNewSslSession and return 0.
    void TrySetSslSession(SSL* ssl, vek::string_view_t host, std::uint16_t port, const SessionTerms& terms,
                          NewSessionCallback callback) noexcept;

    void OnNewSslSession(SSL_SESSION* session) noexcept;
    void OnHandshakeDone() noexcept;
    void OnRevocationPassed() noexcept;

    /// Forgets the connection, and drops a session that was held back.
    void Reset() noexcept;

    bool HasCache() const noexcept { return static_cast<bool>(m_cache); }

private:
    struct PendingSslSession {
        vek::SecretBytes session;
        /// What `session` encodes, unlike the connection's own, which may yet change; only for m_decoded.
        crypto::SslSessionPtr copy;
        std::chrono::seconds lifetime;
    };

    void OfferCachedSession(SSL* ssl, const Digest& terms);
    void TraceNewSession(const SSL_SESSION* session) const;
    void StoreSslSessionInCache() noexcept;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ISslSessionCache> m_cache;
    DecodedSslSessions* const m_decoded;
    const bool m_checkRevocation;
    bool m_revocationDone = false;
    vek::string_t m_host;
    std::uint16_t m_port = 0;
    std::optional<PendingSslSession> m_pending;
};

}  // namespace wirehub::tls
