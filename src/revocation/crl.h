#pragma once

#include <vek/io.h>
#include <vek/tracer.h>

#include "revocation/verdict.h"

/// Certificate revocation lists. Nothing here touches the network or the cache.
namespace wirehub::revocation {

/// Empty when the certificate names none.
Urls GetCrlDistributionPoints(X509* certificate);

/// The DER list at the start of `stream`, or null after an error record that starts with `failure`.
crypto::X509CrlPtr ReadCrl(vek::ITracer* tracer, vek::IIO* stream, const char* failure);

std::optional<vek::datetime::DateTime> CRL_get_last_time(vek::ITracer* tracer, const X509_CRL* crl);
std::optional<vek::datetime::DateTime> CRL_get_next_time(vek::ITracer* tracer, const X509_CRL* crl);

/// Throws unless the list is complete and its scope covers `url`, where it came from (RFC 5280, 6.3.3): one that cannot
/// decide about any certificate. Whether it covers a certificate's kind is CheckCertificateInCrl's to say.
void VerifyCrlScope(vek::ITracer* tracer, const X509_CRL* crl, vek::string_view_t url);

/// Good or Revoked. Throws unless the list is signed by the subject's own issuer, is current, and is a complete list
/// whose scope covers the subject and `url`, where it came from.
CertRevokeStatus CheckCertificateInCrl(vek::ITracer* tracer, X509_CRL* crl, const Subject& subject,
                                       vek::string_view_t url);

}  // namespace wirehub::revocation
