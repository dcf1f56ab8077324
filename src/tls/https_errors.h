#pragma once

#include <openssl/x509.h>
#include <wirehub/https_errors.h>

#include "vek/trace/stream.h"

namespace wirehub {

/// All the errors of the record, each on lines of its own.
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpsErrors& errors);

}  // namespace wirehub

namespace wirehub::tls {

CertificateInfo MakeCertificateInfo(const X509* certificate);

/// Empty for null.
CertificateInfoList MakeCertificateInfos(const STACK_OF(X509) * certificates);

/// Takes a range of plain or owning pointers.
template <class Certificates>
CertificateInfoList MakeCertificateInfos(const Certificates& certificates, bool ocspStappling) {
    CertificateInfoList list{.ocspStappling = ocspStappling};
    for (const auto& certificate : certificates)
        list.certificates.push_back(MakeCertificateInfo(std::to_address(certificate)));
    return list;
}

// The records keep only the host of `url`. A malformed one throws vek::network::UrlSyntaxError.

HttpsVerificationError MakeVerificationError(vek::result_t code, vek::string_view_t url,
                                             const vek::network::IpEndpoint& endpoint, CertificateInfoList certificates,
                                             std::size_t certificateIndex);

HttpsRevocationError MakeRevocationError(vek::result_t code, vek::string_view_t url,
                                         const vek::network::IpEndpoint& endpoint, vek::string_view_t pki,
                                         const vek::network::IpEndpoint& pkiEndpoint, CertificateInfoList certificates,
                                         std::size_t certificateIndex);

}  // namespace wirehub::tls
