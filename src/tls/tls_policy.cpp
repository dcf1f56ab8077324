/*
 * Converts a client's settings once, at construction, and sums them up in two digests that tell
 * whether two policies trust the same servers and present the same client certificate. The members
 * are initialised in the order of their declaration: the settings first, then the forms derived
 * from them, and last the digests, which read both. After the constructor nothing here changes the
 * policy.
 */
#include "tls/tls_policy.h"

#include "tls/tls_config_convert.h"

namespace wirehub::tls {

// The digests are made before the body runs, so MakeTrustDigest must read the parsed store and the
// copied OID, not the borrowed views.
TlsPolicy::TlsPolicy(vek::ITracer* tracer, TlsSettings settings)
    : m_settings(std::move(settings)),
      m_signatureAlgorithms(tls_config_convert::MakeSignatureNids(m_settings.serverCertificateSignatureAlgorithms)),
      m_curvesList(tls_config_convert::MakeGroupsList(m_settings.cypherSuites)),
      m_caCertificates(tracer, ParseCaCertificates(tracer, m_settings.caCertificates)),
      m_cypherList(tls_config_convert::MakeCipherList(m_settings.cypherSuites)),
      m_certificatePurposeOidData(vek::ToBytes(m_settings.certificatePurposeOid)) {
    // Both views still point at the caller's memory, which may go away: one is emptied, the other
    // turned to the policy's own copy.
    m_settings.caCertificates = {};
    m_settings.certificatePurposeOid = m_certificatePurposeOidData;
}

bool TlsPolicy::AuthenticatesServer() const noexcept {
    // CA certificates of the client's own count even under kDontUseCaCertificates.
    return m_settings.serverAuthenticationStrategy != ServerAuthenticationStrategy::kDontUseCaCertificates ||
           !m_caCertificates.IsEmpty();
}

Digest TlsPolicy::MakeTrustDigest() const {
    // What a handler will answer cannot be compared, so such a policy matches no other.
    if (m_settings.certificatesHandler)
        return MakeUniqueDigest();
    return Fingerprint()
        .Add(m_caCertificates.GetDigest(), m_settings.serverAuthenticationStrategy, m_settings.skipCheckCertSubject)
        .Add(m_settings.certificateRsaPublicKeySize, m_settings.certificateECDSAPublicKeySize, m_signatureAlgorithms)
        .Add(m_settings.supportedTlsVersion, m_settings.cypherSuites)
        .Add(m_settings.checkCertificateRevocation, m_certificatePurposeOidData)
        .Finish();
}

Digest TlsPolicy::MakeClientIdentity() const {
    // A request object wins over a fixed certificate, and its choice is not known yet, hence the
    // unique digest. Clients with neither share the empty digest.
    if (m_settings.clientCertificateRequest)
        return MakeUniqueDigest();
    return m_settings.clientCertificateAuth ? Fingerprint().Add(m_settings.clientCertificateAuth->certificate).Finish()
                                            : Digest();
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const TlsPolicy& policy) {
    const TlsConfig& config = policy.Settings();
    return stream << " cypherList '" << policy.CypherList() << "'; curvesList '" << policy.CurvesList()
                  << "'; signatureAlgorithms " << policy.SignatureAlgorithms().size()
                  << "; certificateRsaPublicKeySize " << config.certificateRsaPublicKeySize
                  << "; certificateECDSAPublicKeySize " << config.certificateECDSAPublicKeySize
                  << "; supportedTlsVersion " << config.supportedTlsVersion << "; checkCertificateRevocation "
                  << config.checkCertificateRevocation;
}

}  // namespace wirehub::tls
