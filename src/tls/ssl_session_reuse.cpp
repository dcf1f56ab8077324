/*
 * Lets a connection resume an earlier session and saves the one it establishes. Before the
 * handshake, TrySetSslSession reduces the terms of the connection to a digest, sets it as the
 * session id context and offers the cached session only if that carries the same digest. When
 * OpenSSL reports a new session, it is serialised into m_pending at once and stored under the host
 * and port remembered from the start. Where revocation is checked, storing waits until the check
 * has passed.
 */
#include "tls/ssl_session_reuse.h"

#include <openssl/err.h>

#include <algorithm>

#include "crypto/certificates.h"
#include "crypto/der.h"
#include "crypto/trace.h"
#include "vek/datetime/date_time.h"
#include "vek/error/guard.h"
#include "vek/scope_exit.h"

namespace wirehub::tls {
namespace {

constexpr long kSecondsPerMinute = 60;

// The view points into the session and is valid only as long as the session is.
vek::bytes_view_t ReadField(const unsigned char* (*get)(const SSL_SESSION*, unsigned*), const SSL_SESSION* session) {
    unsigned length = 0;
    const unsigned char* bytes = get(session, &length);
    return {bytes, length};
}

}  // namespace

SslSessionReuse::SslSessionReuse(vek::ITracer* tracer, ISslSessionCache* cache, DecodedSslSessions* decoded,
                                 bool checkRevocation)
    : m_tracer(tracer), m_cache(cache), m_decoded(decoded), m_checkRevocation(checkRevocation) {}

void SslSessionReuse::TrySetSslSession(SSL* ssl, vek::string_view_t host, std::uint16_t port, const SessionTerms& terms,
                                       NewSessionCallback callback) noexcept {
    if (!m_cache)
        return;
    // A session left from the previous connection would otherwise be stored under the new host and
    // port, which are read only at the time of storing.
    Reset();
    vek::Guard(m_tracer, [&] {
        VEK_TRACE_INFO(m_tracer) << "TrySetSslSession for " << host << ": " << port;
        m_host = host;
        m_port = port;
        // With this option set, OpenSSL would not ask for a ticket. The call returns the options
        // that remain.
        const std::uint64_t options = SSL_clear_options(ssl, SSL_OP_NO_TICKET);
        VEK_TRACE_DEBUG(m_tracer) << " SslInitFunction: SSL options: " << vek::trace::Base::kHex << options;

        // OpenSSL copies the id context into every session of the connection, and so into the cache.
        const Digest digest =
            Fingerprint().Add(terms.trustSettings, terms.checkedName, terms.sni, terms.clientIdentity).Finish();
        // OpenSSL refuses an id context longer than 32 bytes, so the digest must not outgrow that.
        VEK_CHECK(SSL_set_session_id_context(ssl, digest.data(), digest.size()) == 1);
        // By default OpenSSL caches for servers only and would not call the new-session callback
        // on a client. Mode and callback belong to the context, not to this one connection.
        SSL_CTX_set_session_cache_mode(SSL_get_SSL_CTX(ssl), SSL_SESS_CACHE_CLIENT);
        SSL_CTX_sess_set_new_cb(SSL_get_SSL_CTX(ssl), callback);
        OfferCachedSession(ssl, digest);
    });
}

// Each way out that offers nothing leaves the connection to make a full handshake. A session saved
// under one SNI, for example, has another digest than a request with a different SNI, and is
// passed over.
void SslSessionReuse::OfferCachedSession(SSL* ssl, const Digest& terms) {
    vek::bytes_t der;
    // Declared after `der`, so it runs while the buffer still exists, on every return and on an
    // exception. The bytes hold the session's secrets.
    const vek::ScopeExit wipe([&] { vek::SecureZero(der.data(), der.size()); });
    if (const vek::result_t result = m_cache->GetSession(m_host, m_port, der); result != vek::kOk) {
        VEK_TRACE_DEBUG(m_tracer) << "GetSession returned " << MakeHttpResultFormatter(result);
        if (m_decoded)
            m_decoded->Forget(m_host, m_port);
        return;
    }
    VEK_TRACE_DEBUG(m_tracer) << "GetSession found session: " << der.size();
    const crypto::SslSessionPtr session = m_decoded ? m_decoded->Decode(m_host, m_port, der)
                                                    : crypto::FromDer<crypto::SslSessionPtr>(d2i_SSL_SESSION, der);
    if (!session) {
        VEK_TRACE_ERROR(m_tracer) << "d2i_SSL_SESSION failed";
        // A leftover entry in the thread's error queue could be taken for the failure of a later
        // SSL call.
        ERR_clear_error();
    } else if (!std::ranges::equal(ReadField(SSL_SESSION_get0_id_context, session.get()), terms)) {
        VEK_TRACE_DEBUG(m_tracer) << "The cached session was made under other settings";
    } else {
        // OpenSSL takes its own reference, so the local pointer may go at the end of the scope.
        const int result = SSL_set_session(ssl, session.get());
        VEK_TRACE_DEBUG(m_tracer) << "SSL_set_session: " << result;
    }
}

// May run several times for one connection, as a TLS 1.3 server can send more than one ticket.
// Each replaces the pending session.
void SslSessionReuse::OnNewSslSession(SSL_SESSION* session) noexcept {
    vek::Guard(m_tracer, [&] {
        VEK_TRACE_INFO(m_tracer) << "OnNewSslSession";
        // Both the bytes and the duplicate are independent of `session`, which stays with OpenSSL.
        // If the duplicate cannot be made, `copy` is null and only the bytes are stored.
        m_pending = {.session = crypto::ToDer<vek::SecretBytes>(i2d_SSL_SESSION, session),
                     .copy = crypto::SslSessionPtr(m_decoded ? SSL_SESSION_dup(session) : nullptr),
                     .lifetime = std::chrono::seconds(SSL_SESSION_get_ticket_lifetime_hint(session))};
        TraceNewSession(session);
        // A ticket that arrives after the check has passed need not wait and is stored directly.
        if (m_checkRevocation && !m_revocationDone)
            VEK_TRACE_DEBUG(m_tracer) << " Delaying ssl session save untill revocation checks";
        else
            StoreSslSessionInCache();
    });
}

void SslSessionReuse::OnHandshakeDone() noexcept {
    if (!m_checkRevocation)
        StoreSslSessionInCache();
}

// The flag outlasts this call, so that tickets still to come are stored as they arrive. With
// nothing pending, the store does nothing.
void SslSessionReuse::OnRevocationPassed() noexcept {
    m_revocationDone = true;
    StoreSslSessionInCache();
}

// Clearing the flag makes the next handshake earn its own revocation result.
void SslSessionReuse::Reset() noexcept {
    m_pending.reset();
    m_revocationDone = false;
}

// Needs m_pending to be set. The end time is the start plus the ticket's hint: 1000 s and 7200 s
// give 8200 s.
void SslSessionReuse::TraceNewSession(const SSL_SESSION* session) const {
    using vek::datetime::FileTimeFromUnixTime;
    const std::int64_t lifetime = m_pending->lifetime.count();
    const std::int64_t start = SSL_SESSION_get_time(session);
    // clang-format off
    VEK_TRACE_DEBUG(m_tracer)
        << " Store ssl session for " << m_host << ": " << m_port << ": " << m_pending->session.size()
        << "; SSL_SESSION_get_id '" << ssl_helpers::ToHexString(ReadField(SSL_SESSION_get_id, session)) << "'"
        << "; SSL_SESSION_has_ticket " << SSL_SESSION_has_ticket(session)
        << "; SSL_SESSION_get_ticket_lifetime_hint " << lifetime / kSecondsPerMinute << " min "
        << "; SSL_SESSION_get_time " << FileTimeFromUnixTime(start)
        << "; SSL_SESSION_get_timeout " << SSL_SESSION_get_timeout(session) / kSecondsPerMinute << " min"
        << "; End time " << FileTimeFromUnixTime(start + lifetime)
        << "; SSL_SESSION_get_compress_id " << SSL_SESSION_get_compress_id(session)
        << "; SSL_SESSION_get_protocol_version " << SSL_SESSION_get_protocol_version(session);
    // clang-format on
}

void SslSessionReuse::StoreSslSessionInCache() noexcept {
    if (!m_pending || !m_cache)
        return;
    vek::Guard(m_tracer, [&] {
        const std::int64_t lifetimeMs = std::chrono::milliseconds(m_pending->lifetime).count();
        // A hint of 5000000 s is 5000000000 ms, more than 32 bits hold. The limit makes it
        // 4294967295, where the bare cast would wrap to 705032704. A hint of 0 stays 0.
        m_cache->StoreSession(m_host, m_port,
                              static_cast<std::uint32_t>(std::min<std::int64_t>(lifetimeMs, UINT32_MAX)),
                              m_pending->session);
        // A copy exists only where m_decoded does, so no null check is needed. It is released once
        // kept, and a repeated call stores just the bytes again.
        if (m_pending->copy) {
            m_decoded->Keep(m_host, m_port, m_pending->session, m_pending->copy.get());
            m_pending->copy.reset();
        }
        VEK_TRACE_INFO(m_tracer) << "Session was stored for " << m_host << " " << m_port;
    });
}

}  // namespace wirehub::tls
