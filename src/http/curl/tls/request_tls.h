#pragma once

#include <vek/memory_cryptor.h>

#include "http/curl/tls/chain_verification.h"
#include "http/curl/tls/revocation_check.h"
#include "http/curl/tls/ssl_hooks.h"
#include "tls/ssl_session_reuse.h"

namespace wirehub::http_client {

/// The TLS side of a request: it sets up the connections that libcurl makes for it, has them judged, and decides which
/// existing connections and sessions it may use.
class RequestTls final : SslEvents {
public:
    /// Throws when the host has no session cache and the request asks for no local one. `cryptor` may be null.
    RequestTls(const RequestLog& log, ClientContext& client, const CurlRequestParameters& request,
               const RequestTarget& target, ConnectionEvents& connection, vek::IMemoryCryptor* cryptor);

    /// Starts an attempt.
    void Configure(CurlHandles& curl);

    /// On the processing thread, just before the request would be sent. A connection that is not fit for it is closed.
    bool MayRequestLeave(CurlHandles& curl);
    void OnTransferEnded() noexcept { m_hooks.Detach(); }

    /// Whether the server ended the connection of the last transfer without closing TLS first, as anybody on the way
    /// could have done. Only then does an answer that its end frames lack its proof of being whole.
    bool LacksCloseNotify() const noexcept { return m_closeNotify && !*m_closeNotify; }

    /// After MayRequestLeave has said no: whether a good verdict would change that.
    bool NeedsRevocationVerdict() const noexcept { return m_heldBack && m_revocation.NeedsVerdict(); }
    PendingOperation& StartRevocationCheck();
    vek::result_t OnStopRevocationCheck();

    VerificationLog& Findings() noexcept { return m_findings; }
    bool IsHttp2Selected() const noexcept { return m_http2Selected; }

private:
    void SslCtxCallback(SSL_CTX* context) override;
    void SslInitFunction(SSL* ssl) override;
    bool VerifyChain(X509_STORE_CTX* verification) override;
    bool OnHandshakeDone(SSL* ssl) override;
    void OnNewSslSession(SSL_SESSION* session) override { m_sessions.OnNewSslSession(session); }

    void ApplyTlsVersion(CurlHandles& curl) const;
    void ApplyClientCertificate(CurlHandles& curl);
    void SeparateFromOtherTrust(CurlHandles& curl);
    bool ReplacesVerificationOfCurl() const noexcept;
    bool AddsToVerificationOfCurl() const noexcept;
    void LoadCaFile();

    const RequestLog m_log;
    ClientContext& m_client;
    const CurlRequestParameters& m_request;
    const CurlTlsSettings& m_settings = *m_request.settings.tls;
    const RequestTarget& m_target;
    ConnectionEvents& m_connection;
    vek::IMemoryCryptor* const m_cryptor;

    VerificationLog m_findings{m_target, m_connection};
    RevocationCheck m_revocation{m_log, m_client, m_request, m_target, m_findings};
    tls::SslSessionReuse m_sessions;
    SslHooks m_hooks{m_log, *this};
    std::shared_ptr<const tls::CaStore> m_caCertificates;
    vek::CompactString m_clientKey;  ///< libcurl reads it here, and makes no copy that nobody would wipe.

    // Of the present attempt.
    tls::Digest m_trust{};
    vek::string_t m_unsentVlxVerdicts;
    bool m_heldBack = false;
    std::shared_ptr<const bool> m_closeNotify;

    // Of its latest handshake.
    std::optional<vek::datetime::DateTime> m_trustedTime;
    VerifiedChain m_verified;
    bool m_http2Selected = false;
};

}  // namespace wirehub::http_client
