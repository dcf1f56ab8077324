#pragma once

#include <vek/containers.h>
#include <vek/object.h>

#include <array>

namespace wirehub::crypto::vlx {

/// The verifier type that the module asks for.
inline constexpr std::uint32_t kTlsVerifierType = 1;

/// The purpose that the module names in every check: the content octets of the OID 1.3.6.1.4.1.32473.1.1.1.1.
inline constexpr std::array<std::uint8_t, 12> kTlsServerPurpose{0x2b, 6, 1, 4, 1, 0x81, 0xfd, 0x59, 1, 1, 1, 1};

enum VerificationFlags : std::uint32_t { kSigned = 0x1, kTrusted = 0x2 };

/// What the service says of one certificate.
struct IVlxVerificationResult : vek::IObject {
    using Extends = vek::IObject;

    virtual vek::result_t GetVerificationResultFlags(std::uint32_t& flags) = 0;
};

/// Judges servers' chains. Called from any thread.
struct IVlxTlsVerifier : vek::Interface<0x1ce2f771> {
    /// Takes DER certificates, leaf first, and gives one result for each. vek::kObjectIsUntrusted is an answer too.
    virtual vek::result_t VerifyTlsCertificates(std::span<const vek::bytes_view_t> certificates,
                                                vek::bytes_view_t purpose,
                                                vek::vector_t<vek::objptr_t<IVlxVerificationResult>>& results) = 0;
};

/// The host's trust service, which knows roots of its own. Optional.
struct IVlxService : vek::Interface<0x498b121b> {
    /// The object must offer IVlxTlsVerifier. `mode` is 1 or 2, as the client's ServerAuthenticationStrategy says.
    virtual vek::result_t CreateVerifier(std::uint32_t type, std::uint32_t mode, vek::IObject** verifier) = 0;
};

}  // namespace wirehub::crypto::vlx
