#pragma once

#include <vek/tracer.h>

#include "revocation/verdict.h"

/// The messages of RFC 6960. Nothing here touches the network or the cache.
namespace wirehub::revocation {

/// Empty when the certificate names none.
Urls GetOcspResponderUrls(X509* certificate);

/// Null when it cannot be made.
crypto::OcspCertIdPtr CreateCertId(const Subject& subject);

/// The key of the certificate's answer in the cache.
vek::bytes_t GetCertIdBytes(const OCSP_CERTID* id);

/// The DER form of a request for one certificate: unsigned, and without a nonce.
vek::bytes_t CreateOcspRequest(vek::ITracer* tracer, const OCSP_CERTID* id);

struct OcspAnswer {
    CertRevokeStatus status;
    vek::datetime::DateTime validTill;  ///< 0 for an unknown status.
    vek::datetime::DateTime thisUpdate;
    vek::datetime::DateTime producedAt;

    /// By thisUpdate, then by producedAt: the order in which a responder said them.
    auto IssuedAt() const noexcept { return std::tuple(thisUpdate, producedAt); }
};

/// Those who may sign an answer about the subject: its issuer first, because an authority above it may bear the same
/// name, then the authorities above it. Null when the list cannot be made.
crypto::X509StackPtr ListSigners(const Subject& subject);

/// What a DER response says about the subject. Throws unless it is signed by the subject's issuer or by a responder
/// that the issuer has named, and, when it says Good, is current; without a nextUpdate, an answer is current for a day
/// from its thisUpdate. `signers` are those of ListSigners.
OcspAnswer ConvertOcspStatus(vek::ITracer* tracer, vek::bytes_view_t der, OCSP_CERTID* id, const Subject& subject,
                             STACK_OF(X509) * signers);

}  // namespace wirehub::revocation
