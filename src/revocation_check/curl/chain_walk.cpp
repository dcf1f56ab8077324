/*
 * Picks the next question of a revocation check without asking anything itself. CurrentUrl reads
 * the position in the walk; once Record has stored an answer, Advance hands it to the success or
 * the failure branch, which moves the position or ends the walk. Position and latest answer share
 * one WalkState, so a step that asks nothing is judged by the answer before it.
 */
#include "revocation_check/curl/chain_walk.h"

#include "crypto/trace.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const WalkState& state) {
    // Indexed by the value of CheckType, so the names must keep the order of the enumerators.
    static constexpr const char* kTypeNames[] = {"CheckingOscp", "CheckingCrls", "CheckingOscpStatus"};
    const Outcome answer = state.answer.value_or(Outcome{vek::kNotInitialized, CertRevokeStatus::kGood});
    return stream << "{ m_currentCertId " << state.certificate << "; m_currentOscpUrlId " << state.ocspUrl
                  << "; m_currentCrlUrlId " << state.crlUrl << "; m_checkType "
                  << kTypeNames[static_cast<int>(state.type)] << "; m_currentResultStatus "
                  << OcspStatusToText(answer.status) << "; m_currentCheckResult "
                  << MakeHttpResultFormatter(answer.result) << "} ";
}

ChainWalk::ChainWalk(vek::ITracer* tracer, const CertRevokeCheckContext& context)
    : m_tracer(tracer), m_context(context) {
    // Without a staple, the walk stands on the root from the start.
    if (!context.Staple().empty())
        m_state.type = CheckType::kCheckingOscpStatus;
    else
        m_context.TraceSwitch(m_tracer, 0, 0);
}

// The staple state is not told apart here and would get a CRL URL, so the caller has to handle it
// first. The index stays in range because a failure raises it only below the size of the list and
// a new certificate starts again at 0.
const vek::string_t* ChainWalk::CurrentUrl() const noexcept {
    const bool ocsp = m_state.type == CheckType::kCheckingOscp;
    const Urls& urls = ocsp ? m_context.OcspUrls(m_state.certificate) : m_context.CrlUrls(m_state.certificate);
    return urls.empty() ? nullptr : &urls[ocsp ? m_state.ocspUrl : m_state.crlUrl];
}

bool ChainWalk::Advance() {
    VEK_TRACE_INFO(m_tracer) << " currentState is " << m_state;
    // No answer yet counts as Good, so the walk can pass certificates that ask nothing.
    const Outcome answer = m_state.answer.value_or(Outcome{.status = CertRevokeStatus::kGood});
    bool goOn = false;
    if (vek::Failed(answer.result))
        goOn = AdvanceAfterFailure(answer.result);
    else if (answer.status == CertRevokeStatus::kGood)
        goOn = AdvanceAfterSuccess();
    else
        VEK_TRACE_INFO(m_tracer) << " Got revokation status. Stop: " << answer.status;
    VEK_TRACE_INFO(m_tracer) << " newState is " << m_state << ": needToContinue: " << goOn;
    return goOn;
}

bool ChainWalk::AdvanceAfterSuccess() {
    const std::size_t current = m_state.certificate;
    m_staplingChecked |= m_state.type == CheckType::kCheckingOscpStatus;
    // Reached without a question when the certificate has no OCSP URL. It stays current for a
    // round of CRLs; with no URLs at all it is passed over below.
    if (m_state.type == CheckType::kCheckingOscp && m_context.OcspUrls(current).empty() && m_context.HasUrls(current)) {
        VEK_TRACE_INFO(m_tracer) << " No oscp urls: Switching to crl checks";
        m_state.type = CheckType::kCheckingCrls;
        return true;
    }
    if (current + 1 == m_context.Size()) {
        VEK_TRACE_INFO(m_tracer) << " All certs were checked, stop";
        return false;
    }
    // The URL indices and the type fall back to 0 and OCSP, while the answer is carried along.
    // After a Good staple this goes from certificate 0 to 1.
    m_state = {.certificate = current + 1, .answer = m_state.answer};
    m_context.TraceSwitch(m_tracer, current, m_state.certificate);
    return true;
}

bool ChainWalk::AdvanceAfterFailure(vek::result_t result) {
    VEK_TRACE_INFO(m_tracer) << " Got error: " << MakeHttpResultFormatter(result);
    const std::size_t crlUrls = m_context.CrlUrls(m_state.certificate).size();
    switch (m_state.type) {
    case CheckType::kCheckingOscpStatus:
        VEK_TRACE_INFO(m_tracer) << " Stappling failed";
        break;
    case CheckType::kCheckingOscp:
        // With two responders, the first failure finds 0 + 1 < 2 and moves to index 1; the second
        // finds 1 + 1 < 2 false and falls to the CRLs, if there are any.
        if (m_state.ocspUrl + 1 < m_context.OcspUrls(m_state.certificate).size()) {
            ++m_state.ocspUrl;
            VEK_TRACE_INFO(m_tracer) << " Switching to next oscp url: " << m_state.ocspUrl;
            return true;
        }
        if (crlUrls != 0) {
            m_state.type = CheckType::kCheckingCrls;
            VEK_TRACE_INFO(m_tracer) << " Switching to crl checks";
            return true;
        }
        break;
    case CheckType::kCheckingCrls:
        if (m_state.crlUrl + 1 < crlUrls) {
            ++m_state.crlUrl;
            VEK_TRACE_INFO(m_tracer) << " Switching to next crl url: " << m_state.crlUrl;
            return true;
        }
        break;
    }
    VEK_TRACE_INFO(m_tracer) << " Got fatal error, stop " << MakeHttpResultFormatter(result);
    return false;
}

}  // namespace wirehub::revocation
