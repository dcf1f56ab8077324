#pragma once

#include <vek/memory_cryptor.h>
#include <wirehub/trusted_time.h>

#include "tls/client_certificate_helper.h"
#include "tls/revocation_checker.h"
#include "tls/server_certificate_verifier.h"
#include "tls/ssl_session_reuse.h"

namespace wirehub::tls {

/// What a client lends to the TLS side of its requests. All but the policy may be null.
struct SslServices {
    std::shared_ptr<const TlsPolicy> policy;
    std::shared_ptr<const VlxCertificatesChecker> trustChecker;
    vek::objptr_t<ISslSessionCache> sessionCache;
    std::shared_ptr<DecodedSslSessions> decodedSessions = std::make_shared<DecodedSslSessions>();  ///< Never null.
    vek::objptr_t<ITrustedTimeProvider> trustedTime;
    vek::objptr_t<vek::IMemoryCryptor> memoryCryptor;
    vek::objptr_t<ICertificatesRevocationChecker> revocationChecker;
    CheckPolicy revocationPolicy = 0;
};

/// The TLS side of one request of the module's own HTTP stack. For each connection the request calls
///
/// 1. SetupSslContext on a new SSL_CTX, and SetupSsl on the connection made from it;
/// 2. the handshake. When that fails while IsClientCertificateAwaited, CreateClientCertificateTask and the handshake
///    again; when it fails otherwise, VerificationResult may know why;
/// 3. CheckOcspMustStaple, if NeedsRevocationCheck;
/// 4. Reset, when it gives the connection up.
///
/// The request owns it and keeps it, and the connection, until its tasks have ended. Its calls never overlap.
class SslVerificationContext {
public:
    /// `errors` is the request's own list.
    SslVerificationContext(vek::ITracer* tracer, SslServices services, HttpsErrors& errors);
    SslVerificationContext(const SslVerificationContext&) = delete;
    SslVerificationContext& operator=(const SslVerificationContext&) = delete;
    ~SslVerificationContext();

    /// Throws for a setting or a client certificate that OpenSSL refuses.
    void SetupSslContext(SSL_CTX* context, VerificationTarget target, bool offerHttp2);

    /// `customSni`, unless empty, is sent in the place of `host`, as ServerNameToSend has it. A connection whose
    /// context somebody else has set up resumes no session, because what it trusts is unknown.
    void SetupSsl(SSL* ssl, vek::string_view_t host, std::uint16_t port, vek::string_view_t customSni);

    bool IsClientCertificateAwaited() const noexcept { return m_clientCertificate.IsAwaited(); }
    pplx::task<void> CreateClientCertificateTask(const vek::CancellationToken& token,
                                                 const tasks::TaskScheduler& scheduler);

    /// Whether the settings ask for the check and the host's handler has not exempted the connection.
    bool NeedsRevocationCheck() const noexcept;

    /// Fails with kServerCertificateIsRevoked, with the checker's own failure, or with kInvalidPeerCertificate for an
    /// unknown status, a missing staple that the certificate demands, or a missing checker.
    pplx::task<void> CheckOcspMustStaple(const std::optional<ProxySettings>& customProxySettings,
                                         const vek::CancellationToken& token, const tasks::TaskScheduler& scheduler);

    /// The latest thing that was found wrong. It can be there after a handshake that the host chose to accept.
    std::optional<vek::result_t> VerificationResult() const noexcept { return m_verifier.VerificationResult(); }

    /// Records a failure that concerns no certificate, for the server of the latest SetupSslContext.
    void AddVerificationResult(vek::result_t code) { m_verifier.AddVerificationResult(code, nullptr, 0); }

    /// What the trust service said of the chain; empty when it was not asked.
    const vek::string_t& VlxVerdicts() const noexcept { return m_verifier.VlxVerdicts(); }

    /// Lets go of the connection, whose callbacks then reach nobody, and forgets what was learnt from it.
    void Reset() noexcept;

private:
    static SslVerificationContext* Of(const SSL* ssl);
    static int StaticVerifyCallback(int preverifyOk, X509_STORE_CTX* verification);
    static int StaticClientCertificateCallback(SSL* ssl, X509** certificate, EVP_PKEY** key);
    static int StaticNewSessionCallback(SSL* ssl, SSL_SESSION* session);
    static void StaticInfoCallback(const SSL* ssl, int where, int result);

    void Attach(SSL_CTX* context);
    void Detach() noexcept;
    void SetupClientCertificate(SSL_CTX* context);
    SessionTerms MakeSessionTerms(vek::string_view_t sni) const;
    void RequireStapleIfDemanded();
    void OnRevocationVerdict(CertRevokeStatus status);

    const vek::objptr_t<vek::ITracer> m_tracer;
    const SslServices m_services;
    const TlsPolicy& m_policy = *m_services.policy;
    HttpsErrors& m_errors;

    VerificationTarget m_target;
    crypto::SslContextPtr m_context;
    SSL* m_ssl = nullptr;
    vek::bytes_t m_staple;
    vek::datetime::DateTime m_verificationTime;

    ServerCertificateVerifier m_verifier;
    ClientCertificateHelper m_clientCertificate;
    SslSessionReuse m_sessions;
};

}  // namespace wirehub::tls
