#pragma once

#include "support/pki.h"
#include "support/process.h"

namespace wirehub::test {

struct OcspResponderOptions {
    std::vector<Certificate> good;
    std::vector<Certificate> revoked;
    /// Signs in the authority's place.
    std::optional<Certificate> signer;
};

/// `openssl ocsp`, answering for one authority, for a day. What it was not told of is unknown to it.
class OcspResponder {
public:
    /// The port comes first, from FreePort, because certificates name their responder.
    OcspResponder(std::uint16_t port, const Certificate& authority, const OcspResponderOptions& options);

    static std::string Url(std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }

private:
    TempDir m_folder;
    Process m_process;
};

/// A certificate that names these OCSP responders and CRL distribution points.
CertificateSpec CheckedAt(const std::vector<std::string>& ocspUrls, const std::vector<std::string>& crlUrls = {});

}  // namespace wirehub::test
