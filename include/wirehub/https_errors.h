#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>
#include <vek/object.h>

namespace wirehub {

struct CertificateInfo {
    /// The SHA-1 digest of the DER form.
    vek::bytes_t sha1;

    /// The issuer's name on one line, between single quotes.
    vek::string_t issuer;
};

struct CertificateInfoList {
    vek::vector_t<CertificateInfo> certificates;
    bool ocspStappling = false;
};

/// Something that was found wrong with a server's chain during the handshake.
struct HttpsVerificationError {
    vek::result_t code = vek::kOk;
    vek::string_t host;
    vek::network::IpEndpoint endpoint;
    CertificateInfoList certificates;
    std::uint8_t certificateIndex = 0;
};

/// A certificate that is revoked, or whose status could not be had.
struct HttpsRevocationError {
    vek::result_t code = vek::kOk;
    vek::string_t host;
    vek::network::IpEndpoint endpoint;

    /// The OCSP responder or CRL server that was asked.
    vek::string_t pki;
    vek::network::IpEndpoint pkiEndpoint;

    CertificateInfoList certificates;
    std::uint8_t certificateIndex = 0;
};

struct HttpsErrors {
    vek::vector_t<HttpsVerificationError> verificationErrors;
    vek::vector_t<HttpsRevocationError> revocationErrors;

    bool empty() const noexcept { return verificationErrors.empty() && revocationErrors.empty(); }
};

/// Told of the certificate errors of clients that ask for such reports. Optional; called from any thread.
struct IHttpsErrorSink : vek::Interface<0xa42ccea9> {
    virtual vek::result_t HttpsErrorOccurs(const HttpsErrors& errors) = 0;
};

}  // namespace wirehub
