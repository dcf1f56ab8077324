/*
 * Prepares an OpenSSL context and connection for one HTTPS request and directs OpenSSL's callbacks
 * to the objects that judge the server, supply the client certificate and handle session reuse.
 * SetupSslContext comes first and links the context to this object; SetupSsl then sets what
 * belongs to the single connection. The static callbacks find their way back through that link,
 * which is cut by Reset and by the destructor. After the handshake, CheckOcspMustStaple examines
 * the stapled response and has revocation checked, and a good verdict releases the session that
 * was held back.
 */
#include "tls/ssl_verification_context.h"

#include "crypto/trace.h"
#include "tls/certificate_checks.h"
#include "tls/client_auth.h"
#include "tls/context_setup.h"
#include "tls/host_name.h"
#include "tls/https_errors.h"
#include "tls/security_level.h"
#include "vek/datetime/date_time.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"

namespace wirehub::tls {
namespace {

// The ALPN wire format puts a length byte before each name: 2 for h2 and 8 for http/1.1, 12 bytes
// in all. A changed name needs its length byte changed too.
constexpr vek::string_view_t kHttp2Protocols = "\x02h2\x08http/1.1";

/// Not the application's slot 0: Asio deletes what it finds there.
int OwnerIndex() {
    // Registered once for the process. Every reader and writer of the link must use the same
    // index, and a second registration would yield a different one.
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

}  // namespace

// The verifier is handed m_policy and m_target themselves, so a target assigned later in
// SetupSslContext is the one it checks. The initialisers read m_services because `services` has
// been moved from.
SslVerificationContext::SslVerificationContext(vek::ITracer* tracer, SslServices services, HttpsErrors& errors)
    : m_tracer(tracer),
      m_services(std::move(services)),
      m_errors(errors),
      m_verificationTime(vek::datetime::GetSystemTimeAsFileTime()),
      m_verifier(tracer, m_policy, m_services.trustChecker.get(), m_target, errors),
      m_clientCertificate(tracer, m_policy.Settings().clientCertificateRequest.get()),
      m_sessions(tracer, m_services.sessionCache.get(), m_services.decodedSessions.get(),
                 m_policy.Settings().checkCertificateRevocation) {
    VEK_TRACE_INFO(m_tracer) << "ssl cache supported " << (m_services.sessionCache ? "yes" : "no")
                             << " vlx check: " << (m_services.trustChecker ? "yes" : "no");
    VEK_TRACE_INFO(m_tracer) << "openssl version " << OpenSSL_version(OPENSSL_VERSION);
}

// The context may outlive this object and holds a plain pointer to it, which has to be cleared
// before the memory goes.
SslVerificationContext::~SslVerificationContext() {
    VEK_TRACE_INFO(m_tracer) << "ssl end";
    Detach();
}

// The target is replaced before the callbacks are installed, since the verifier reads it through
// its reference during the handshake.
void SslVerificationContext::SetupSslContext(SSL_CTX* context, VerificationTarget target, bool offerHttp2) {
    VEK_TRACE_INFO(m_tracer) << "SetupSslContext " << target.host << " / " << target.endpoint;
    m_target = std::move(target);

    const TlsVersion lowestVersion = m_policy.Settings().supportedTlsVersion;
    SetTlsVersion(context, lowestVersion);
    SetSecurityLevel(context, lowestVersion, m_policy.SignatureAlgorithms(), m_policy.CypherList());
    Attach(context);
    SetupClientCertificate(context);
    m_policy.CaCertificates().InstallIn(context);
    SetPolicyChecking(context);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, StaticVerifyCallback);
    SSL_CTX_set_info_callback(context, StaticInfoCallback);
    SetCipherList(m_tracer.get(), context, m_policy.CypherList());
    // Without a trusted time the system clock is used. The value is kept because the revocation
    // check after the handshake is given the same time.
    m_verificationTime = SetTrustedTime(m_tracer.get(), context, m_services.trustedTime.get())
                             .value_or(vek::datetime::GetSystemTimeAsFileTime());
    SetGroupsList(m_tracer.get(), context, m_policy.CurvesList());
    if (offerHttp2) {
        VEK_TRACE_INFO(m_tracer) << "Trying to set ALPN h2";
        SSL_CTX_set_alpn_protos(context, vek::AsBytes(kHttp2Protocols).data(), kHttp2Protocols.size());
    }
}

// Must follow SetupSslContext for sessions to be reused. It also records the connection from which
// the client certificate task and the staple check later read.
void SslVerificationContext::SetupSsl(SSL* ssl, vek::string_view_t host, std::uint16_t port,
                                      vek::string_view_t customSni) {
    VEK_TRACE_INFO(m_tracer) << "SetupSsl " << host << " : " << port;
    m_ssl = ssl;
    m_target.host = host;
    // A custom name changes only what is sent as SNI. The certificate is still checked against
    // `host`, which is why m_target.host is not set from it.
    const vek::string_t sni(ServerNameToSend(customSni.empty() ? host : customSni));
    // If the context is not linked to this object, the new-session callback would not arrive here,
    // so reuse is left out.
    if (m_sessions.HasCache() && Of(ssl) == this)
        m_sessions.TrySetSslSession(ssl, host, port, MakeSessionTerms(sni), StaticNewSessionCallback);

    if (!customSni.empty())
        VEK_TRACE_INFO(m_tracer) << "set custim sni " << sni;
    if (!sni.empty())
        SSL_set_tlsext_host_name(ssl, sni.c_str());
    if (m_policy.Settings().checkCertificateRevocation) {
        // Asks the server to staple an OCSP response, which CheckOcspMustStaple reads after the
        // handshake.
        SSL_set_tlsext_status_type(ssl, TLSEXT_STATUSTYPE_ocsp);
        VEK_TRACE_DEBUG(m_tracer) << "set TLSEXT_STATUSTYPE_ocsp";
    }
}

pplx::task<void> SslVerificationContext::CreateClientCertificateTask(const vek::CancellationToken& token,
                                                                     const tasks::TaskScheduler& scheduler) {
    return m_clientCertificate.CreateClientCertificateTask(m_ssl, m_target.host, token, scheduler);
}

bool SslVerificationContext::NeedsRevocationCheck() const noexcept {
    return m_policy.Settings().checkCertificateRevocation && !m_verifier.SkipsRevocation();
}

// Call it after the handshake, when the chain and the staple are known. The continuation uses this
// object, which must therefore outlive the returned task.
pplx::task<void> SslVerificationContext::CheckOcspMustStaple(const std::optional<ProxySettings>& customProxySettings,
                                                             const vek::CancellationToken& token,
                                                             const tasks::TaskScheduler& scheduler) {
    try {
        m_staple = vek::ToBytes(ReadStapledOcspResponse(m_ssl));
        // A missing staple is fatal only if the leaf demands one. Otherwise the checker is called
        // with an empty response.
        if (m_staple.empty())
            RequireStapleIfDemanded();
        else
            VEK_TRACE_INFO(m_tracer) << "OCSP response received";

        // Where no checker exists the task fails, so the absence of a check is not mistaken for a
        // good verdict.
        VEK_REQUIRE(m_services.revocationChecker, kInvalidPeerCertificate, "No revocation checker is available");
        return m_services.revocationChecker
            ->CheckCertificatesRevocation(m_services.revocationPolicy, &customProxySettings, token, m_tracer.get(),
                                          m_target.host, m_verifier.ChainInfo().Der(), m_staple, m_verificationTime)
            .then([this](CertRevokeStatus status) { OnRevocationVerdict(status); }, scheduler);
    } catch (...) {
        // Callers see failures before the check in the same place as those during it: in the task.
        return pplx::task_from_exception<void>(std::current_exception(), scheduler);
    }
}

// Unlinks the context as well, so SetupSslContext has to run again before the next connection. The
// policy, services and target stay.
void SslVerificationContext::Reset() noexcept {
    Detach();
    m_ssl = nullptr;
    m_staple.clear();
    m_verifier.Reset();
    m_clientCertificate.Reset();
    m_sessions.Reset();
}

// The link sits on the context, so every connection made from one context leads to the same owner.
// Null means that the context was never linked or has been unlinked.
SslVerificationContext* SslVerificationContext::Of(const SSL* ssl) {
    return ssl ? static_cast<SslVerificationContext*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), OwnerIndex()))
               : nullptr;
}

// OpenSSL passes only the store context, from which the connection is fetched by OpenSSL's own
// index. Without an owner the result is 0, and the certificate is rejected.
int SslVerificationContext::StaticVerifyCallback(int preverifyOk, X509_STORE_CTX* verification) {
    auto* self = Of(static_cast<SSL*>(X509_STORE_CTX_get_ex_data(verification, SSL_get_ex_data_X509_STORE_CTX_idx())));
    return self && self->m_verifier.VerifyCallback(preverifyOk != 0, verification);
}

int SslVerificationContext::StaticClientCertificateCallback(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    auto* self = Of(ssl);
    // Zero tells OpenSSL that there is no certificate to present, and the handshake goes on
    // without one.
    return self ? self->m_clientCertificate.OnCallbackClientCertificate(ssl, certificate, key) : 0;
}

int SslVerificationContext::StaticNewSessionCallback(SSL* ssl, SSL_SESSION* session) {
    if (auto* self = Of(ssl))
        self->m_sessions.OnNewSslSession(session);
    // Zero leaves the session reference with OpenSSL. Returning 1 would claim ownership, and the
    // reference would leak, as OnNewSslSession keeps only its own copies.
    return 0;
}

void SslVerificationContext::StaticInfoCallback(const SSL* ssl, int where, int) {
    // OpenSSL also reports state changes and alerts here. The owner is looked up only for the
    // start and the end of a handshake.
    auto* self = where & (SSL_CB_HANDSHAKE_START | SSL_CB_HANDSHAKE_DONE) ? Of(ssl) : nullptr;
    if (!self)
        return;
    if (where & SSL_CB_HANDSHAKE_START) {
        VEK_TRACE_DEBUG(self->m_tracer) << "\tSsl Handshake starting";

        // A renegotiation may bring another chain. It is judged afresh, and the verdict on the first is not its own.
        self->m_verifier.Reset();
        self->m_sessions.Reset();
    } else {
        VEK_TRACE_INFO(self->m_tracer) << "\tSsl Handshake is done! Ssl session "
                                       << (SSL_session_reused(ssl) ? "reused" : "not reused");
        self->m_sessions.OnHandshakeDone();
    }
}

/// Holds a reference, because the connection may be gone by the time the link is cut.
void SslVerificationContext::Attach(SSL_CTX* context) {
    // Cuts the link to an earlier context first, since m_context can remember only one.
    Detach();
    VEK_CHECK(SSL_CTX_up_ref(context) == 1);
    m_context.reset(context);
    VEK_CHECK(SSL_CTX_set_ex_data(context, OwnerIndex(), this) == 1);
}

// Moving the pointer out makes a second call do nothing. The local reference keeps the context
// alive until its link is cleared and is then released.
void SslVerificationContext::Detach() noexcept {
    if (const crypto::SslContextPtr context = std::move(m_context))
        SSL_CTX_set_ex_data(context.get(), OwnerIndex(), nullptr);
}

void SslVerificationContext::SetupClientCertificate(SSL_CTX* context) {
    const TlsSettings& settings = m_policy.Settings();
    // A certificate from the settings needs the memory cryptor. Where either is lacking, the
    // interactive request is used if there is one.
    if (settings.clientCertificateAuth && m_services.memoryCryptor)
        SetupClientCertificateAuth(m_tracer.get(), context, *settings.clientCertificateAuth, *m_services.memoryCryptor);
    else if (settings.clientCertificateRequest)
        m_clientCertificate.SetupClientCertificateInteractiveAuth(context, StaticClientCertificateCallback);
}

// Gathers whatever could change the verdict on the server, so that a session is not resumed under
// different rules. One made with the system clock, for instance, does not match a request with
// trusted time. The names are views: `sni` and m_target.host must outlive the result.
SessionTerms SslVerificationContext::MakeSessionTerms(vek::string_view_t sni) const {
    const bool asksTrustService = m_services.trustChecker && m_services.trustChecker->HasVerifier();
    const bool usesTrustedTime = static_cast<bool>(m_services.trustedTime);
    const bool presentsCertificate = m_services.memoryCryptor || m_policy.Settings().clientCertificateRequest;
    return {.trustSettings = Fingerprint()
                                 .Add(m_policy.TrustDigest(), m_services.revocationPolicy)
                                 .Add(asksTrustService ? m_services.trustChecker->SessionDigest() : Digest())
                                 .Add(usesTrustedTime)
                                 .Finish(),
            .checkedName = m_target.host,
            .sni = sni,
            .clientIdentity = presentsCertificate ? m_policy.ClientIdentity() : Digest()};
}

void SslVerificationContext::RequireStapleIfDemanded() {
    const CertificateChainInfo& chain = m_verifier.ChainInfo();
    // The chain is empty if the verifier saw no certificate, as in a resumed handshake, and then
    // there is no leaf to demand anything.
    if (chain.IsEmpty() || !HasStatusRequestTlsFeature(m_tracer.get(), chain.Leaf()))
        return;
    VEK_TRACE_ERROR(m_tracer) << "Stappling was not received, but muststapple is set";
    // The error is recorded before the throw, because the exception carries only a code. Its depth
    // is the last position in the chain, 2 for three certificates.
    m_errors.verificationErrors.push_back(
        MakeVerificationError(kCertificateUntrustedByOscpStappling, m_target.url, m_target.endpoint,
                              MakeCertificateInfos(chain.Certificates(), false), chain.Certificates().size() - 1));
    throw vek::ResultCodeException(kInvalidPeerCertificate);
}

// Revoked has a code of its own, and any other status but good fails as an invalid certificate.
// The session is released last, so a failed check leaves it out of the cache.
void SslVerificationContext::OnRevocationVerdict(CertRevokeStatus status) {
    VEK_REQUIRE(status != CertRevokeStatus::kRevoked, kServerCertificateIsRevoked);
    VEK_REQUIRE(status == CertRevokeStatus::kGood, kInvalidPeerCertificate);
    m_sessions.OnRevocationPassed();
}

}  // namespace wirehub::tls
