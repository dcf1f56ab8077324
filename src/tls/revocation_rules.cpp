/*
 * Maps a failed check to the code that a request reports, and spells out a revocation policy for
 * the trace.
 */
#include "tls/revocation_rules.h"

#include <wirehub/http_result.h>

namespace wirehub::tls {

vek::result_t ToRevocationCheckResult(vek::result_t result) noexcept {
    // The check could not be made, which says nothing of the certificate.
    if (result == vek::kOutOfMemory)
        return result;
    if (result == vek::kOperationTimeout || result == kCouldntResolveHost || result == kCouldntConnect ||
        result == kUnexpectedNetworkError)
        return kUnexpectedNetworkErrorOnCertificateRevocation;
    // The test relies on the numeric order of the codes: whatever lies between the two bounds,
    // both included, is specific enough to pass unchanged.
    if (result >= kServerCertificateIsNotYetValid && result <= kCertificateRevocationRequestLimitExceeded)
        return result;
    return kInvalidPeerCertificate;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceRevocationPolicy operand) {
    const CheckPolicy policy = operand.policy;
    stream << policy << " : ";
    // Both whole values are tested before the single bits; a policy of just CRL and OCSP ends as
    // "Crl;Ocsp;".
    if (policy == kCheckAll || policy == 0)
        return stream << (policy == 0 ? "None" : "Full");
    return stream << (policy & kCheckCrl ? "Crl;" : "") << (policy & kCheckOcsp ? "Ocsp;" : "")
                  << (policy & kCheckOcspStapling ? "OcspStapling;" : "");
}

}  // namespace wirehub::tls
