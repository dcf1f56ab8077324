/*
 * Plays both the trust service and its verifier with one object, whose public fields a test sets
 * before the call and reads after it. CreateVerifier records the mode asked for and hands out the
 * object itself, and VerifyTlsCertificates then turns `flags` into TrustVerdict objects.
 */
#pragma once

#include <vek/implements.h>
#include <wirehub/trust_service.h>

namespace wirehub::test {

struct TrustVerdict final : vek::Implements<crypto::vlx::IVlxVerificationResult> {
    explicit TrustVerdict(std::uint32_t flags) : value(flags) {}

    vek::result_t GetVerificationResultFlags(std::uint32_t& flags) override {
        flags = value;
        return vek::kOk;
    }

    const std::uint32_t value;
};

/// A trust service that gives the certificates of any chain, leaf first, the flags it is told to.
struct ScriptedTrustService final : vek::Implements<crypto::vlx::IVlxService, crypto::vlx::IVlxTlsVerifier> {
    vek::result_t CreateVerifier(std::uint32_t, std::uint32_t askedMode, vek::IObject** verifier) override {
        mode = askedMode;
        *verifier = vek::objptr_t(AsObject()).detach();
        return vek::kOk;
    }

    vek::result_t VerifyTlsCertificates(
        std::span<const vek::bytes_view_t>, vek::bytes_view_t,
        vek::vector_t<vek::objptr_t<crypto::vlx::IVlxVerificationResult>>& results) override {
        // The chain is ignored: there is one verdict for each entry of `flags`, however many
        // certificates came. The verdicts are appended even when `result` is a failure.
        for (const std::uint32_t value : flags)
            results.push_back(vek::MakeObject<TrustVerdict>(value));
        return result;
    }

    std::uint32_t mode = 0;
    std::vector<std::uint32_t> flags;
    vek::result_t result = vek::kOk;
};

}  // namespace wirehub::test
