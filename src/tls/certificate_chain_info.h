#pragma once

#include <wirehub/revocation.h>

#include "crypto/handles.h"

namespace wirehub::tls {

/// The certificates that passed OpenSSL's verification on one connection, kept for the revocation check.
/// They stand in the order of the verify callback: from the top of the chain down to the leaf.
class CertificateChainInfo {
public:
    void Add(X509* certificate);

    bool IsEmpty() const noexcept { return m_certificates.empty(); }
    const std::vector<crypto::X509Ptr>& Certificates() const noexcept { return m_certificates; }
    X509* Leaf() const noexcept { return m_certificates.back().get(); }

    /// Stays valid when this object is moved.
    DerChain Der() const noexcept { return m_derSpans; }

private:
    std::vector<crypto::X509Ptr> m_certificates;
    std::vector<vek::bytes_t> m_derCopies;
    std::vector<vek::bytes_view_t> m_derSpans;
};

/// The OCSP response that came with the handshake, in the connection's memory; empty when none did.
vek::bytes_view_t ReadStapledOcspResponse(SSL* ssl);

}  // namespace wirehub::tls
