/*
 * Collects verified certificates with their DER encodings, and reads the stapled OCSP response
 * from a connection.
 */
#include "tls/certificate_chain_info.h"

#include "crypto/der.h"

namespace wirehub::tls {

void CertificateChainInfo::Add(X509* certificate) {
    // The span views the stored copy, not the temporary that ToDer returns.
    m_derSpans.emplace_back(m_derCopies.emplace_back(crypto::ToDer(i2d_X509, certificate)));
    m_certificates.push_back(crypto::Retain(certificate));
}

vek::bytes_view_t ReadStapledOcspResponse(SSL* ssl) {
    unsigned char* response = nullptr;
    const long length = SSL_get_tlsext_status_ocsp_resp(ssl, &response);
    // OpenSSL gives the length -1 when there is no response.
    return response && length > 0 ? vek::bytes_view_t(response, length) : vek::bytes_view_t();
}

}  // namespace wirehub::tls
