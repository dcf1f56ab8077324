#pragma once

#include <openssl/types.h>
#include <vek/tracer.h>
#include <wirehub/tls_config.h>

// The module's own rules for one certificate, for both HTTP stacks. Each traces why it fails.

namespace wirehub::tls {

/// The minimums are in bytes. A key of another type passes.
bool CheckServerCertificateSize(vek::ITracer* tracer, const X509* certificate, std::uint32_t minimumRsa,
                                std::uint32_t minimumEc);

bool CheckCertificateSignatureAlgorithm(vek::ITracer* tracer, const X509* certificate,
                                        std::span<const int> acceptedNids);

/// Whether the extended key usage holds the DER object identifier `oid`. Bytes that are none match nothing.
bool CheckCertificateOid(vek::ITracer* tracer, const X509* certificate, vek::bytes_view_t oid);

/// Whether the certificate demands a stapled OCSP response.
bool HasStatusRequestTlsFeature(vek::ITracer* tracer, const X509* certificate);

/// What one call of a verify callback is about. A finding on the chain as a whole, such as a policy tree that comes
/// out empty, names no certificate: it is put on the leaf, for which the chain stands.
struct VerifiedCertificate {
    X509* certificate;
    int depth;
};
VerifiedCertificate CurrentCertificate(X509_STORE_CTX* verification) noexcept;

/// The flag, and the result code, that stand for one of OpenSSL's X509_V_ERR values.
CertificateStatusFlags ClassifyX509VerifyError(int error) noexcept;
vek::result_t X509VerifyErrorToResult(int error) noexcept;

}  // namespace wirehub::tls
