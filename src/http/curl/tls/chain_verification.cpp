/*
 * Lets OpenSSL build and verify a server's chain, then turns what it found, the configured
 * certificate rules and the answers of an optional vlx checker and handler into one verdict. While
 * OpenSSL runs, VerifyCallback merely stores its errors. Run then copies the finished chain into
 * m_chain, files the stored errors by depth, applies the rules and calls Decide. m_chain and
 * m_certificates share one index, the depth with the leaf at 0, so the chain must be collected
 * before anything is recorded or refused. Refusals go to the caller's VerificationLog, while the
 * certificates for the revocation check leave through VerifiedChain.
 */
#include "http/curl/tls/chain_verification.h"

#include "crypto/der.h"
#include "crypto/trace.h"
#include "http/common/client_records.h"
#include "tls/certificate_checks.h"
#include "tls/host_name.h"
#include "tls/security_level.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {
namespace {

using vek::network::MaskUrl;

// Folds OpenSSL's codes into the kinds that handlers are shown. A code without a case here, such
// as a self-signed certificate in the chain, becomes kOther and so still counts as an error.
CertificateErrorKind ClassifyError(int error) noexcept {
    // clang-format off
    switch (error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return CertificateErrorKind::kUnknownIssuer;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return CertificateErrorKind::kValidityPeriod;
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE: return CertificateErrorKind::kSignature;
    default: return CertificateErrorKind::kOther;
    }
    // clang-format on
}

// Only the validity period has results of its own; other kinds share kInvalidPeerCertificate. An
// unreadable notBefore field counts as not yet valid, an unreadable notAfter field as expired.
vek::result_t ErrorToResult(int error) noexcept {
    if (ClassifyError(error) != CertificateErrorKind::kValidityPeriod)
        return kInvalidPeerCertificate;
    const bool early = error == X509_V_ERR_CERT_NOT_YET_VALID || error == X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD;
    return early ? kServerCertificateIsNotYetValid : kServerCertificateHasExpired;
}

// Formats a chain for the trace, leaf first, with one bracket for each certificate: two
// certificates with a single error on the leaf give "[ err X], []". It borrows the chain, which
// must outlive the streaming.
struct ErrorKindsText {
    std::span<const ChainCertificate> chain;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, ErrorKindsText text) noexcept {
        // The loop variable has to be a reference, because the first element is recognised by its
        // address.
        for (const ChainCertificate& certificate : text.chain) {
            stream << (&certificate == text.chain.data() ? "[" : ", [");
            for (const CertificateErrorKind kind : certificate.errors)
                stream << " err " << kind;
            stream << ']';
        }
        return stream;
    }
};

// The counterpart for handlers that take status bits: one hexadecimal mask for each certificate,
// separated by commas.
struct ErrorBitsText {
    std::span<const CertificateChainEntry> chain;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, ErrorBitsText text) noexcept {
        for (const CertificateChainEntry& entry : text.chain)
            stream << (&entry == text.chain.data() ? "" : ", ") << vek::trace::Hex(entry.status);
        return stream;
    }
};

}  // namespace

ChainVerification::ChainVerification(const RequestLog& log, IHttpClient* client, const CurlRequestParameters& request,
                                     const RequestTarget& target, VerificationLog& findings)
    : m_log(log), m_client(client), m_request(request), m_target(target), m_findings(findings) {}

bool ChainVerification::Run(X509_STORE_CTX* verification, VerifiedChain& verified) {
    // Has to precede the verification, since the static callback finds its object through this
    // pointer. The pointer is good only as long as this object lives.
    VEK_CHECK(X509_STORE_CTX_set_app_data(verification, this) == 1);
    X509_STORE_CTX_set_verify_cb(verification, VerifyCallback);
    if (!tls::VerifyChainWithFloor(verification))
        return false;

    // The chain is read after OpenSSL has finished, when its length is final. The stored errors
    // need it, as each is filed under a depth in m_chain.
    CollectChain(X509_STORE_CTX_get0_chain(verification));
    for (const OpensslError& error : m_opensslErrors)
        RecordOpensslError(error);
    bool accepted = true;
    // Walks from the last certificate down to the leaf: with three, the body sees depths 2, 1 and
    // 0. The first refusal ends the walk, because `accepted` is tested before the decrement.
    for (std::size_t depth = m_chain.size(); accepted && depth-- != 0;)
        accepted = CheckCertificate(depth);
    // Decide is skipped when a rule has refused, so neither the vlx checker nor a handler is asked
    // about such a chain. The overall result is then a validity error if one was recorded,
    // otherwise the general code; the specific reason has already gone to m_findings through
    // Refuse.
    if (!accepted || !Decide(verified)) {
        // OpenSSL's queue may name a lower layer's fault (a signature's "invalid padding"), which libcurl would
        // report as a failed handshake.
        m_findings.result = m_timeError != vek::kOk ? m_timeError : kInvalidPeerCertificate;
        return false;
    }
    verified.certificates = std::move(m_passed);
    return true;
}

// Returns 1 even when OpenSSL reports an error, so that verification goes on and the remaining
// errors are collected too. It returns 0 only when the guarded body itself fails. No exception may
// leave it, as its caller is C code.
int ChainVerification::VerifyCallback(int preverifyOk, X509_STORE_CTX* verification) noexcept {
    auto& self = *static_cast<ChainVerification*>(X509_STORE_CTX_get_app_data(verification));
    return vek::Succeeded(vek::Guard(self.m_log.tracer, kTag, [&] {
        const auto [certificate, depth] = tls::CurrentCertificate(verification);
        VEK_CHECK(certificate, ": server certificate is not available");
        const int error = X509_STORE_CTX_get_error(verification);
        const int size = sk_X509_num(X509_STORE_CTX_get0_chain(verification));
        TRACE_REQUEST(INFO, self.m_log) << ": verify callback for \"" << crypto::CertificateNames{certificate}
                                        << "\", pre/depth/err " << preverifyOk << '/' << depth << '/' << error
                                        << " chain size: " << size << ": isLast " << (depth == size - 1)
                                        << " vlx check: " << (self.m_settings.vlxChecker != nullptr) << ", "
                                        << crypto::CertificatePem{certificate};
        // Depth and code are copied now because the context's current error changes as OpenSSL
        // moves on. Certificates that pass are gathered just for the revocation check, so without
        // that setting m_passed stays empty.
        if (!preverifyOk)
            self.m_opensslErrors.push_back({static_cast<std::size_t>(depth), error});
        else if (self.m_request.settings.checkCertificateRevocation)
            self.m_passed.Add(certificate);
    }));
}

// Keeps a borrowed pointer to OpenSSL's chain, which stays owned by the verification context, and
// a DER copy of each certificate for the handlers. The count is -1 for a null stack, so the check
// covers a missing chain as well as an empty one.
void ChainVerification::CollectChain(const STACK_OF(X509) * chain) {
    m_certificates = chain;
    VEK_TRACE_DEBUG(m_log.tracer) << "chain size is #" << sk_X509_num(chain);
    VEK_CHECK(sk_X509_num(chain) > 0, ": server certificate is not available");
    for (int depth = 0; depth < sk_X509_num(chain); ++depth)
        m_chain.push_back({crypto::ToDer(i2d_X509, sk_X509_value(chain, depth))});
}

void ChainVerification::RecordOpensslError(const OpensslError& error) {
    TRACE_REQUEST(ERROR, m_log) << " preverify_ok is not ok 0: " << error.code << ": '"
                                << X509_verify_cert_error_string(error.code) << '\'';
    // With no CA to verify by and this setting off, an error is dropped whatever its kind: it
    // reaches neither m_chain nor m_timeError, and Decide does not count it.
    if (!m_settings.serverCertificateCheckOnEmptyCaCertificates && !m_request.HasCaCertificates()) {
        TRACE_REQUEST(INFO, m_log) << " Ignoring error " << error.code << ": no certs are provided";
        return;
    }
    VEK_REQUIRE(error.depth < m_chain.size(), vek::kUnexpected, "unexpected depth ", error.depth, " / ",
                m_chain.size());
    // Recording does not end the verification. The flag makes Decide start from a refusal, which
    // the vlx checker or a handler may still turn round.
    m_verificationErrorSeen = true;
    const CertificateErrorKind kind = m_chain[error.depth].errors.emplace_back(ClassifyError(error.code));
    // A later validity error replaces an earlier one, so the last one recorded gives Run its
    // result.
    if (kind == CertificateErrorKind::kValidityPeriod)
        m_timeError = ErrorToResult(error.code);
    Refuse(ErrorToResult(error.code), error.depth);
}

// Applies the configured rules to one certificate; a rule left at zero or empty is off. Unlike
// OpenSSL's errors, a refusal here cannot be overruled, with the name check as the one exception.
bool ChainVerification::CheckCertificate(std::size_t depth) {
    const X509* const certificate = sk_X509_value(m_certificates, static_cast<int>(depth));
    const CurlTlsSettings& rules = m_settings;
    // With a handler present a wrong name does not end the walk: the handler sees it as an error
    // of the leaf and decides. Without one the chain is refused here.
    if (depth == 0 && !CheckSubject() && !rules.HasHandler())
        return false;
    if ((rules.minimumRsaKeySize != 0 || rules.minimumEcdsaKeySize != 0) &&
        !tls::CheckServerCertificateSize(m_log.tracer, certificate, rules.minimumRsaKeySize, rules.minimumEcdsaKeySize))
        return Refuse(kUnexpectedKeySize, depth);
    // The last certificate is exempt: in a chain of three, depths 0 and 1 are checked and 2 is
    // not, and a chain of one is not checked at all.
    if (!rules.signatureAlgorithms.empty() && depth + 1 != m_chain.size() &&
        !tls::CheckCertificateSignatureAlgorithm(m_log.tracer, certificate, rules.signatureAlgorithms))
        return Refuse(kUnexpectedSignatureAlgorithm, depth);
    if (depth == 0 && !rules.leafCertificateOid.empty() &&
        !tls::CheckCertificateOid(m_log.tracer, certificate, rules.leafCertificateOid))
        return Refuse(kInvalidPeerCertificate, depth);
    return true;
}

bool ChainVerification::CheckSubject() {
    if (m_settings.disableSubjectCheck) {
        VEK_TRACE_WARNING(m_log.tracer) << "Certificate subject name check was skipped by settings!";
        return true;
    }
    // A client that authenticates no servers at all, with no CA to verify a chain by, checks no name either.
    if (m_target.HostForCertificate().empty() && !m_settings.HasHandler() && !m_settings.HasTrustService() &&
        !m_request.HasCaCertificates())
        return true;
    // Brackets are removed because a certificate holds an IPv6 address without them: "[::1]" is
    // compared as "::1".
    if (tls::MatchesHostName(m_certificates, http::StripBrackets(m_target.ServerName())))
        return true;
    VEK_TRACE_ERROR(m_log.tracer) << kTag << " Common name check failed for " << m_target.ServerName();
    // The flag tells Decide, the error entry tells a handler. front() exists because CollectChain
    // refuses an empty chain.
    m_nameMismatch = true;
    m_chain.front().errors.push_back(CertificateErrorKind::kHostName);
    return Refuse(kInvalidPeerCertificate, 0);
}

// Settles the verdict in up to three steps: OpenSSL's findings, then the vlx checker, then the
// handler, whose answer is final.
bool ChainVerification::Decide(VerifiedChain& verified) {
    const auto url = MaskUrl(m_target.Url());
    bool accepted = !m_verificationErrorSeen && !m_nameMismatch;
    if (!m_settings.vlxChecker && !m_settings.HasHandler())
        TRACE_REQUEST(INFO, m_log) << ": '" << url << "': (no handler) overallStatus: " << accepted;
    // The checker's answer takes the place of the verdict so far, so a chain with an unknown
    // issuer can become accepted here.
    if (m_settings.vlxChecker) {
        accepted = VlxCheckChain(verified.vlxVerdicts);
        TRACE_REQUEST(INFO, m_log) << ": '" << url << "': vlx validation result: " << !accepted << ", " << accepted;
    }
    if (!m_settings.HasHandler())
        return accepted;
    if (!OnHttpsValidateCertificates(accepted))
        return false;
    TRACE_REQUEST(INFO, m_log) << ": '" << url
                               << "' custom certificate validation handler returned status Ok. ignoring error "
                               << ResultText(m_timeError);
    // Set only when the handler accepted a chain in which OpenSSL had found an error; RequestTls
    // then skips the revocation check. A chain without such errors is still checked, even if the
    // handler approved it.
    if (m_verificationErrorSeen && m_request.settings.checkCertificateRevocation) {
        TRACE_REQUEST(INFO, m_log)
            << " will not perform certificate revocation checks. custom certificate handler returned status Ok";
        verified.certificateHandlerCheckedRevocation = true;
    }
    return true;
}

// Offers the chain with its errors as status bits. On a refusal m_chain stays as it was, so a
// handler called next still sees the original errors.
bool ChainVerification::VlxCheckChain(vek::string_t& verdicts) {
    std::vector<CertificateChainEntry> entries = MakeEntries();
    std::span<CertificateChainEntry> trusted = entries;
    if (!m_settings.vlxChecker->CheckCertificatesByVlx(trusted, verdicts))
        return false;
    // The checker may change the span, and its length afterwards becomes that of m_chain: if four
    // entries went in and three came back, the last certificate is dropped.
    m_chain.resize(trusted.size());
    for (std::size_t depth = 0; depth < trusted.size(); ++depth) {
        m_chain[depth].errors = ToCertificateErrorKinds(trusted[depth].status);
        // After this step a certificate without errors carries an explicit kNone instead of an
        // empty list.
        if (m_chain[depth].errors.empty())
            m_chain[depth].errors.push_back(CertificateErrorKind::kNone);
    }
    return true;
}

bool ChainVerification::OnHttpsValidateCertificates(bool overallStatusOk) {
    vek::result_t result;
    // The HTTPS handler takes precedence if both are set. It is given overallStatusOk, and that
    // variable is what this method returns; its result code is merely traced.
    if (const auto& handler = m_settings.httpsCertificateHandler) {
        VEK_TRACE_INFO(m_log.tracer) << kTag << "-> OnHttpsValidateCertificates " << ErrorKindsText{m_chain};
        result = handler->OnHttpsValidateCertificates(m_client, m_request.Describe(m_target.Url()), m_chain,
                                                      overallStatusOk);
    } else {
        const std::vector<CertificateChainEntry> entries = MakeEntries();
        VEK_TRACE_INFO(m_log.tracer) << kTag << "-> ValidateCertificateChain " << ErrorBitsText{entries};
        // This handler has no separate flag, so its result is the verdict. Only kOk itself
        // accepts. The pointer is used untested because Decide comes here only when HasHandler is
        // true.
        result = m_settings.certificateHandler->ValidateCertificateChain({m_target.Url(), m_request.method}, entries);
        overallStatusOk = result == vek::kOk;
        VEK_TRACE_INFO(m_log.tracer) << kTag << "<- ValidateCertificateChain returned " << ResultText(result)
                                     << ": overallStatusOk " << overallStatusOk;
    }
    TRACE_REQUEST(INFO, m_log) << ": '" << MaskUrl(m_target.Url()) << "': validation result: " << ResultText(result)
                               << ", " << overallStatusOk;
    return overallStatusOk;
}

// Joins the errors of each certificate into one mask, so the same kind found twice sets its bit
// once and the order of the errors is lost.
std::vector<CertificateChainEntry> ChainVerification::MakeEntries() const {
    std::vector<CertificateChainEntry> entries;
    for (const ChainCertificate& certificate : m_chain) {
        CertificateChainEntry& entry = entries.emplace_back(certificate.der);
        for (const CertificateErrorKind kind : certificate.errors)
            entry.status |= ToStatusBit(kind);
    }
    return entries;
}

// Returns false so that a rule can report and refuse in one statement. It needs m_certificates,
// hence it must not run before CollectChain.
bool ChainVerification::Refuse(vek::result_t code, std::size_t depth) {
    m_findings.Add(code, tls::MakeCertificateInfos(m_certificates), depth);
    return false;
}

}  // namespace wirehub::http_client
