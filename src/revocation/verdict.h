#pragma once

#include <vek/tracer.h>
#include <wirehub/revocation.h>

#include "crypto/handles.h"

namespace wirehub::revocation {

using Urls = std::vector<vek::string_t>;

/// A certificate whose status is asked for. It borrows from the CertRevokeCheckContext that made it.
struct Subject {
    X509* certificate;
    /// From the trust anchor to the certificate's own issuer.
    std::span<const crypto::X509Ptr> issuers;
    /// The "now" of every validity, cache and throttle decision.
    vek::datetime::DateTime time;

    /// Null for the trust anchor.
    X509* Issuer() const noexcept { return issuers.empty() ? nullptr : issuers.back().get(); }
};

/// A certificate's status, or the reason why it could not be had.
struct Outcome {
    vek::result_t result = vek::kOk;
    CertRevokeStatus status = CertRevokeStatus::kUnknown;
};

constexpr const char* OcspStatusToText(CertRevokeStatus status) noexcept {
    // clang-format off
    switch (status) {
    case CertRevokeStatus::kGood: return "Good";
    case CertRevokeStatus::kRevoked: return "Revoked";
    case CertRevokeStatus::kUnknown: return "Unknown";
    }
    // clang-format on
    return "Unknown?";
}

/// Whether a verdict that the cache keeps about a certificate stands over a new one: when it was issued later, or at
/// once and it alone says Revoked. A replayed older answer or list must not undo a later one.
template <typename IssuedAt>
constexpr bool StandsOver(const IssuedAt& kept, CertRevokeStatus keptStatus, const IssuedAt& other,
                          CertRevokeStatus otherStatus) noexcept {
    return kept > other ||
           (!(other > kept) && keptStatus == CertRevokeStatus::kRevoked && otherStatus != CertRevokeStatus::kRevoked);
}

constexpr vek::TraceLevel TraceLevelOf(CertRevokeStatus status) noexcept {
    return status == CertRevokeStatus::kGood ? vek::TraceLevel::kInfo : vek::TraceLevel::kWarning;
}

}  // namespace wirehub::revocation
