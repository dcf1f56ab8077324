/*
 * Judges a server's chain across the successive calls of OpenSSL's verify callback. VerifyCallback
 * packs the state of one call and Verify runs it through the checks, which add findings to m_state
 * by depth and error records to m_errors. An OpenSSL error found above the leaf does not stop the
 * walk; the verdict normally falls in Decide at the leaf, by OpenSSL's findings alone or by the
 * trust checker and the handler. The findings build up from call to call and are not reset here,
 * so the calls must belong to one verification.
 */
#include "tls/server_certificate_verifier.h"

#include "crypto/der.h"
#include "crypto/trace.h"
#include "tls/certificate_checks.h"
#include "tls/host_name.h"
#include "tls/https_errors.h"
#include "vek/error/guard.h"

namespace wirehub::tls {

ServerCertificateVerifier::ServerCertificateVerifier(vek::ITracer* tracer, const TlsPolicy& policy,
                                                     const VlxCertificatesChecker* trustChecker,
                                                     const VerificationTarget& target, HttpsErrors& errors)
    : m_tracer(tracer), m_policy(policy), m_trustChecker(trustChecker), m_target(target), m_errors(errors) {}

bool ServerCertificateVerifier::VerifyCallback(bool preverifyOk, X509_STORE_CTX* verification) noexcept {
    // Stays false unless Verify returns true, so an exception on the way refuses the certificate.
    bool proceed = false;
    const vek::result_t result = vek::Guard(m_tracer, [&] {
        const STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(verification);
        const VerifiedCertificate current = CurrentCertificate(verification);
        // A null chain counts as -1, which is raised to 0 before the cast would make it a huge
        // size. NoteCall then throws, since no depth is below 0.
        proceed = Verify({.preverifyOk = preverifyOk,
                          .error = X509_STORE_CTX_get_error(verification),
                          .certificate = current.certificate,
                          .chain = chain,
                          .chainSize = static_cast<std::size_t>(std::max(sk_X509_num(chain), 0)),
                          .depth = static_cast<std::size_t>(current.depth)});
    });
    // The chain could not be judged, which is no finding on it.
    if (result == vek::kOutOfMemory)
        m_state.verificationResult = result;
    return proceed;
}

void ServerCertificateVerifier::AddVerificationResult(vek::result_t code, const STACK_OF(X509) * chain,
                                                      std::size_t depth) {
    // A later code replaces an earlier one here, while the error records keep them all in order,
    // each with the chain as it stood at that call.
    m_state.verificationResult = code;
    m_errors.verificationErrors.push_back(
        MakeVerificationError(code, m_target.url, m_target.endpoint, MakeCertificateInfos(chain), depth));
}

bool ServerCertificateVerifier::Verify(const Call& call) {
    VEK_TRACE_INFO(m_tracer) << "verify callback. preverify ok " << call.preverifyOk;
    if (!call.certificate) {
        VEK_TRACE_ERROR(m_tracer) << " Req : server certificate is not available";
        return false;
    }
    // Must come before the checks below, which index the statuses by depth.
    NoteCall(call);
    // Only calls without an error are waved through. A new error after the accepted one still
    // takes the whole path.
    if (m_state.ignoreAdditionalCallbacks && call.preverifyOk) {
        VEK_TRACE_INFO(m_tracer) << " Ignoring additional callbacks for " << crypto::CertificateNames{call.certificate}
                                 << " custom handler returned overallStatusOk";
        return true;
    }
    VEK_TRACE_INFO(m_tracer) << crypto::CertificateNames{call.certificate} << ", pre/depth " << call.preverifyOk << "/"
                             << call.depth << " chain size: " << call.chainSize << ": isLast " << call.IsTop()
                             << ": vlx check: " << (m_trustChecker != nullptr)
                             << crypto::CertificatePem{call.certificate};

    if (!call.preverifyOk)
        RecordOpensslError(call);
    if (!CheckSubject(call) || !CheckStrength(call))
        return false;
    // Reached only when both checks let the certificate through, so chainInfo gets no certificate
    // that OpenSSL faulted in this call.
    if (call.preverifyOk) {
        m_state.chainInfo.Add(call.certificate);
        VEK_TRACE_VERBOSE(m_tracer) << " delaying certificate revocation check for "
                                    << crypto::QuotedSubject{call.certificate};
    }

    // OpenSSL walks from the top down to the leaf, so by now the findings on the issuers are in.
    // With an expired certificate at depth 1 of 3, that call returns true, its status waits, and
    // the call for depth 0 takes it to Decide. A leaf whose signature can't be verified is decided
    // at once, on the error itself.
    if (call.depth == 0 && (call.preverifyOk || call.error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE)) {
        m_state.leafReached = true;
        return CheckPurpose(call) && Decide(call);
    }
    // Name constraints, for one, are checked after the leaf's last call: no later call would weigh their error.
    return call.preverifyOk || !m_state.leafReached || Decide(call);
}

void ServerCertificateVerifier::NoteCall(const Call& call) {
    // A weak leaf is reported before the chain is built, so the chain can grow between two calls.
    if (m_state.statuses.size() < call.chainSize) {
        VEK_TRACE_DEBUG(m_tracer) << "chain size is #" << call.chainSize;
        // Depth counts from the leaf, so growth adds empty statuses at the top end and leaves the
        // earlier findings at their index.
        m_state.statuses.resize(call.chainSize);
    }
    // Guards every later use of statuses[call.depth]. The exception ends in VerifyCallback's
    // guard, and the certificate is refused.
    if (call.depth >= call.chainSize) {
        VEK_TRACE_ERROR(m_tracer) << "unexpected depth " << call.depth << " / " << call.chainSize;
        VEK_THROW(vek::kUnexpected);
    }
    // The trace counts from the top: in a chain of 3, depth 2 is certificate 0 and the leaf is
    // certificate 2.
    VEK_TRACE_DEBUG(m_tracer) << "Add certificate " << call.chainSize - call.depth - 1 << " to chain #"
                              << m_state.statuses.size();
}

void ServerCertificateVerifier::RecordOpensslError(const Call& call) {
    VEK_TRACE_ERROR(m_tracer) << " preverify_ok is not ok " << call.preverifyOk << ": " << call.error << ": '"
                              << X509_verify_cert_error_string(call.error) << "'";
    // Returns before any state is touched, so for such a policy an OpenSSL error doesn't count
    // against the chain in Decide.
    if (!m_policy.AuthenticatesServer()) {
        VEK_TRACE_INFO(m_tracer) << " Ignoring error " << call.error << ": no certs are provided";
        return;
    }
    m_state.opensslErrorSeen = true;
    // Added with OR, because OpenSSL can report several errors for one depth and the judges are to
    // see them all.
    m_state.statuses[call.depth] |= ClassifyX509VerifyError(call.error);
    AddVerificationResult(X509VerifyErrorToResult(call.error), call.chain, call.depth);
}

bool ServerCertificateVerifier::CheckSubject(const Call& call) {
    if (m_settings.skipCheckCertSubject || !m_policy.AuthenticatesServer()) {
        VEK_TRACE_WARNING(m_tracer) << "Certificate subject name check was skipped by "
                                    << (m_settings.skipCheckCertSubject ? "settings!"
                                                                        : "DontUseCaCertificates strategy!");
        return true;
    }
    // Only the leaf has to carry the host's name; issuers pass.
    if (call.depth != 0 || MatchesHostName(call.chain, m_target.host))
        return true;
    VEK_TRACE_ERROR(m_tracer) << " check certificate common name failed " << m_target.host;
    AddVerificationResult(kInvalidPeerCertificate, call.chain, call.depth);
    m_state.statuses[call.depth] |= kCertificateSubjectMismatch;
    // With a handler the mismatch is just one more status bit for it to weigh. Without one the
    // verification ends here, even if there is a trust checker.
    return static_cast<bool>(m_settings.certificatesHandler);
}

// A failure here is final: Verify returns before Decide, so neither the trust checker nor the
// handler can overrule it. This holds at each depth, not just for the leaf.
bool ServerCertificateVerifier::CheckStrength(const Call& call) {
    const std::uint32_t minimumRsa = m_settings.certificateRsaPublicKeySize;
    const std::uint32_t minimumEc = m_settings.certificateECDSAPublicKeySize;
    // The check runs as soon as one minimum is set; with both at 0 it is off.
    if ((minimumRsa != 0 || minimumEc != 0) &&
        !CheckServerCertificateSize(m_tracer, call.certificate, minimumRsa, minimumEc)) {
        AddVerificationResult(kUnexpectedKeySize, call.chain, call.depth);
        VEK_TRACE_ERROR(m_tracer) << " CheckServerCertificateSize failed ";
        return false;
    }
    // An empty list turns the check off. The top certificate is exempt, as nothing in the chain
    // rests on its signature.
    if (!m_policy.SignatureAlgorithms().empty() && !call.IsTop() &&
        !CheckCertificateSignatureAlgorithm(m_tracer, call.certificate, m_policy.SignatureAlgorithms())) {
        AddVerificationResult(kUnexpectedSignatureAlgorithm, call.chain, call.depth);
        VEK_TRACE_ERROR(m_tracer) << " CheckCertificateSignatureAlgorithm failed ";
        return false;
    }
    return true;
}

// Called for the leaf alone, hence the fixed depth of 0 in the error. Like a weak key, a wrong
// purpose is refused without asking the judges.
bool ServerCertificateVerifier::CheckPurpose(const Call& call) {
    const vek::bytes_view_t oid = m_settings.certificatePurposeOid;
    if (oid.empty() || CheckCertificateOid(m_tracer, call.certificate, oid))
        return true;
    AddVerificationResult(kInvalidPeerCertificate, call.chain, 0);
    return false;
}

// Can run more than once: at the leaf's call, and again for an error that OpenSSL reports after
// it.
bool ServerCertificateVerifier::Decide(const Call& call) {
    if (!m_settings.certificatesHandler && !m_trustChecker) {
        VEK_TRACE_INFO(m_tracer) << ": '" << m_target.host
                                 << "': (no handler) overallStatus: " << !m_state.opensslErrorSeen;
        return !m_state.opensslErrorSeen;
    }

    // The judges work on a copy, so that a second decision starts from OpenSSL's findings again.
    std::vector<vek::bytes_t> der(call.chainSize);
    std::vector<CertificateChainEntry> entries(call.chainSize);
    for (std::size_t depth = 0; depth < call.chainSize; ++depth) {
        der[depth] = crypto::ToDer(i2d_X509, sk_X509_value(call.chain, static_cast<int>(depth)));
        entries[depth] = {.der = der[depth], .status = m_state.statuses[depth]};
    }
    // AskTrustChecker takes this span by reference, so the handler is given whatever the checker
    // leaves in it.
    std::span chain(entries);
    // Both judges are asked if both are there, but the handler has the last word: a refusal by the
    // checker and a yes from the handler make an accepted chain.
    bool accepted = m_trustChecker && AskTrustChecker(chain);
    if (m_settings.certificatesHandler)
        accepted = AskHandler(chain);

    // After the error on a lone leaf is accepted, OpenSSL goes on and calls again for the same
    // leaf, now without an error. The flag lets Verify pass that call, so the handler isn't asked
    // twice.
    m_state.ignoreAdditionalCallbacks =
        accepted && call.error == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE && call.chainSize == 1;
    if (m_state.ignoreAdditionalCallbacks)
        VEK_TRACE_INFO(m_tracer) << " Custom handler ignored could not verify leaf signature";
    return accepted;
}

bool ServerCertificateVerifier::AskTrustChecker(std::span<CertificateChainEntry>& chain) {
    VEK_TRACE_INFO(m_tracer) << "Call vlx checker " << chain.size();
    const bool accepted = m_trustChecker->CheckCertificatesByVlx(chain, m_state.vlxVerdicts);
    VEK_TRACE_INFO(m_tracer) << "vlx checker : '" << m_target.host
                             << "': validation result: " << (accepted ? "ok" : "not ok");
    return accepted;
}

bool ServerCertificateVerifier::AskHandler(std::span<const CertificateChainEntry> chain) {
    VEK_TRACE_INFO(m_tracer) << "Call custom certificate handler " << chain.size();
    const bool accepted =
        m_settings.certificatesHandler({.url = m_target.url, .chain = chain, .method = m_target.method});
    VEK_TRACE_INFO(m_tracer) << "certificates handler: '" << m_target.host
                             << "': validation result: " << (accepted ? "ok" : "not ok");
    // Revocation is skipped only when the handler overruled an OpenSSL error. If it accepts a
    // chain without one, or one with nothing but a host name mismatch, the flag stays as it was.
    if (accepted && m_state.opensslErrorSeen) {
        m_state.skipRevocation = true;
        VEK_TRACE_INFO(m_tracer)
            << " will not perform certificate revocation checks. custom certificate handler returned status Ok";
    }
    return accepted;
}

}  // namespace wirehub::tls
