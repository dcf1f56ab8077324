/*
 * Decides whether to accept a server's chain from two sources: the status that OpenSSL left on
 * each certificate, and the flags that the trust service returns for it. The constructor tries to
 * get a verifier; without one, OpenSSL's statuses decide. CheckCertificatesByVlx runs Judge under
 * a guard, and Judge looks in the flags for an anchor, then for a signed but distrusted
 * certificate, and falls back on OpenSSL when it finds neither. The checker keeps nothing from one
 * chain to the next.
 */
#include "tls/vlx_certificates_checker.h"

#include <algorithm>

#include "crypto/trace.h"
#include "features/http_features.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/object/services.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::tls {
namespace {

namespace vlx = crypto::vlx;
using vek::trace::Base;

constexpr std::uint32_t kSignedAndTrusted = vlx::kSigned | vlx::kTrusted;

vek::string_t StatusList(std::span<const CertificateChainEntry> chain) {
    vek::string_t text;
    for (const CertificateChainEntry& entry : chain)
        text += vek::trace::ToText(text.empty() ? "" : ", ", Base::kHex, entry.status);
    return text;
}

}  // namespace

VlxCertificatesChecker::VlxCertificatesChecker(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                               vek::string_view_t prefix, ServerAuthenticationStrategy strategy)
    : m_tracer(vek::MakePrefixedTracer(tracer, prefix)) {
    // A feature switched off or a missing service is no error: the constructor returns with
    // m_verifier null, which Judge and HasVerifier test.
    if (features::IsVlxChecksDisabled(locator, m_tracer.get()))
        return;
    const auto service = vek::TryGetInterface<vlx::IVlxService>(locator);
    if (!service) {
        VEK_TRACE_WARNING(m_tracer) << "crypto::vlx::IVlxService is not available but UseVlxTrust is set";
        return;
    }
    // Every strategy but kUseVlxTrustMode1 gets mode 2.
    const std::uint32_t mode = strategy == ServerAuthenticationStrategy::kUseVlxTrustMode1 ? 1 : 2;
    vek::objptr_t<vek::IObject> verifier;
    VEK_CHECK_RESULT(service->CreateVerifier(vlx::kTlsVerifierType, mode, verifier.put()));
    m_verifier = vek::query_interface_cast<vlx::IVlxTlsVerifier>(verifier.get());
    VEK_TRACE_DEBUG(m_tracer) << "VlxCertificatesChecker " << m_verifier.get();
}

bool VlxCertificatesChecker::CheckCertificatesByVlx(std::span<CertificateChainEntry>& chain,
                                                    vek::string_t& verdicts) const noexcept {
    // Starts as a refusal, so a Judge that throws, for instance because the service failed, never
    // accepts the chain.
    bool accepted = false;
    vek::Guard(m_tracer, "CheckCertificatesByVlx failure", [&] { accepted = Judge(chain, verdicts); });
    return accepted;
}

bool VlxCertificatesChecker::Judge(std::span<CertificateChainEntry>& chain, vek::string_t& verdicts) const {
    VEK_TRACE_INFO(m_tracer) << "CheckCertificatesByVlx. Openssl results: " << StatusList(chain);
    // Must come before any verdict: OpensslVerdict finds no fault in an empty chain and would
    // accept it.
    if (chain.empty()) {
        VEK_TRACE_ERROR(m_tracer) << "no server certificates provided";
        return false;
    }
    if (!m_verifier) {
        VEK_TRACE_WARNING(m_tracer) << "vlx verifier is not available. returning Openssl verdict";
        return OpensslVerdict(chain);
    }

    const std::vector<std::uint32_t> flags = VerifyTlsCertificates(chain, verdicts);
    // The search runs from the root's end, so the highest trusted certificate wins. With four
    // certificates of which those at 1 and 2 are signed and trusted, it stops at 2, rend() -
    // anchor is 3, and the chain is cut to its first three; the status of the fourth no longer
    // matters.
    if (const auto anchor = std::find(flags.rbegin(), flags.rend(), kSignedAndTrusted); anchor != flags.rend()) {
        const auto anchored = chain.first(flags.rend() - anchor);
        VEK_TRACE_INFO(m_tracer) << "Trusted result is found at " << anchored.size() - 1;
        // This refusal is final: no lower trusted certificate is tried as an anchor.
        if (!AnchorVerdict(anchored))
            return false;
        chain = anchored;
        // AnchorVerdict may have forgiven an error here. It is cleared in the caller's own entry,
        // so that later readers of the chain do not meet it again.
        chain.back().status = 0;
        VEK_TRACE_INFO(m_tracer) << "Updated openssl results: " << StatusList(chain);
        return true;
    }
    // No certificate is trusted by now, so a single one that is signed but not trusted refuses the
    // chain, even where OpenSSL found no error.
    if (const auto distrusted = std::ranges::find(flags, vlx::kSigned); distrusted != flags.end()) {
        VEK_TRACE_INFO(m_tracer) << "Trusted & Signed is not found, but Signed and not Trusted result is found at "
                                 << distrusted - flags.begin() << " - chain is untrusted by vlx";
        return false;
    }
    // With no signed certificate the service has nothing to say against the chain. A flag of
    // kTrusted alone also ends up here.
    VEK_TRACE_WARNING(m_tracer) << "Signed result is not found - return openssl verdict";
    return OpensslVerdict(chain);
}

/// Returns the two flags that count, for each certificate.
std::vector<std::uint32_t> VlxCertificatesChecker::VerifyTlsCertificates(Chain chain, vek::string_t& verdicts) const {
    verdicts.clear();
    std::vector<vek::bytes_view_t> certificates(chain.size());
    std::ranges::transform(chain, certificates.begin(), &CertificateChainEntry::der);

    vek::vector_t<vek::objptr_t<vlx::IVlxVerificationResult>> results;
    const vek::result_t verified = m_verifier->VerifyTlsCertificates(certificates, vlx::kTlsServerPurpose, results);
    VEK_TRACE_INFO(m_tracer) << "VerifyTlsCertificates result: " << MakeHttpResultFormatter(verified);
    // kObjectIsUntrusted is an answer and not a failure: the flags of each certificate are still
    // read. Other failures throw.
    if (verified != vek::kObjectIsUntrusted)
        VEK_CHECK_RESULT(verified);
    // Judge takes a position in the flags for a position in the chain, so there must be exactly
    // one result for each certificate.
    VEK_CHECK(results.size() == chain.size());

    std::vector<std::uint32_t> allFlags;
    for (const auto& result : results) {
        VEK_CHECK(result);
        std::uint32_t flags = 0;
        const vek::result_t read = result->GetVerificationResultFlags(flags);
        VEK_TRACE_DEBUG(m_tracer) << "GetVerificationResultFlags [" << allFlags.size()
                                  << "] result: " << MakeHttpResultFormatter(read) << " - flags: " << Base::kHex
                                  << flags;
        // Added before the check, so that the text also shows the flags of a failed read. It gets
        // all the bits, while the caller gets only the two that Judge compares.
        verdicts += vek::trace::ToText(allFlags.empty() ? "" : " ", Base::kHex, flags);
        VEK_CHECK_RESULT(read);
        allFlags.push_back(flags & kSignedAndTrusted);
    }
    return allFlags;
}

/// The last certificate is the anchor. That OpenSSL does not know it is forgiven; anything else is not.
bool VlxCertificatesChecker::AnchorVerdict(Chain chain) const {
    const std::uint32_t status = chain.back().status;
    // The status is compared as a whole, so a value other than these three is refused.
    if (status != 0 && status != kCertificateOtherError && status != kCertificateUntrusted) {
        VEK_TRACE_INFO(m_tracer) << "first certificate could not be trusted by openssl verdict " << status;
        return false;
    }
    VEK_TRACE_INFO(m_tracer) << "consider first certificate to be trusted (openssl verdict was " << Base::kHex << status
                             << ")";
    // Certificates below the anchor need a status of 0. When the leaf itself is the anchor,
    // nothing is left to check and the chain passes.
    return OpensslVerdict(chain.first(chain.size() - 1));
}

bool VlxCertificatesChecker::OpensslVerdict(Chain chain) const {
    const auto faulty = std::ranges::find_if(chain, &CertificateChainEntry::status);
    if (faulty == chain.end())
        return true;
    VEK_TRACE_WARNING(m_tracer) << "found openssl error in chain: " << Base::kHex << faulty->status
                                << " verdict Untrusted";
    return false;
}

}  // namespace wirehub::tls
