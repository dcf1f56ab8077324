/*
 * Carries one check from question to question until its outcome has been delivered. Run loops over
 * ProcessState and Advance until a question is open or the walk has ended; the client's answer
 * enters through OnAnswer, which records it and runs the loop again on the answering thread.
 * Finish is the single exit, which reports errors, calls back, unregisters and wakes the waiters.
 * The mutex covers only what Cancel shares with the walking thread: the stop flag, the answer
 * count and the current download.
 */
#include "revocation_check/curl/request_context.h"

#include "crypto/trace.h"
#include "revocation/status_query.h"
#include "vek/error/guard.h"
#include "vek/network/address_text.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/to_text.h"
#include "vek/trace/trace.h"

namespace wirehub::revocation {
namespace {

// Set while Finish calls out on this thread. It is per thread, so a callback on one thread does
// not make another look as if it were inside one.
thread_local bool t_callingBack = false;

}  // namespace

// Members are built in the order of their declaration: the tracer comes first because the context
// takes it, and the walk and the error report take both.
RequestContext::RequestContext(const CurlServices& services, vek::ITracer* tracer, const CheckRequest& request,
                               RevocationRequestSettings settings, ICertificatesRevocationCheckerCallback* callback)
    : m_services(services),
      m_tracer(vek::MakePrefixedTracer(tracer, vek::trace::ToText(this))),
      m_settings(std::move(settings)),
      m_context(m_tracer.get(), request, CertRevokeCheckContext::RootUrls::kListed),
      m_callback(callback) {}

RequestContext::~RequestContext() {
    // A download holds its context, so none is left to cancel here.
    VEK_TRACE_INFO(m_tracer) << " ~RequestContext {";
    VEK_TRACE_INFO(m_tracer) << " ~RequestContext }";
}

bool RequestContext::IsCallingBack() noexcept {
    return t_callingBack;
}

void RequestContext::Start() {
    // Registered before Run, because a check that asks nothing finishes inside Run, and Finish
    // must find the entry to remove.
    m_services.registry.Add(this);
    VEK_TRACE_INFO(m_tracer) << "RegisterRequest " << this;
    Run();
}

void RequestContext::Run() noexcept {
    const vek::result_t result = vek::Guard(m_tracer, [this] {
        // Stops when a question is open or Advance has finished the check. Once ProcessState
        // returns true, the loop must not touch the walk, which may already be moving on another
        // thread.
        while (!ProcessState() && Advance()) {
        }
    });
    if (vek::Failed(result))
        Finish({result});
}

/// Returns whether a question was asked; its answer then carries the check on.
bool RequestContext::ProcessState() {
    VEK_TRACE_INFO(m_tracer) << " ProcessState ";
    const CheckType type = m_walk.State().type;
    // Tested before CurrentUrl, which cannot tell this state from a CRL one. This question yields
    // no controller, so a Cancel meanwhile only sets m_stopped, which takes effect at the next
    // download.
    if (type == CheckType::kCheckingOscpStatus) {
        VEK_TRACE_INFO(m_tracer) << " MakeOcspStapplingCheck";
        m_services.client.CheckOcspStapplingStatus(m_services.cache, m_context.Staple(), m_context.Server(), this);
        return true;
    }
    const bool ocsp = type == CheckType::kCheckingOscp;
    const vek::string_t* url = m_walk.CurrentUrl();
    if (!url) {
        VEK_TRACE_INFO(m_tracer) << (ocsp ? " m_oscpUrls are empty" : " m_crlUrls are empty");
        return false;
    }
    // The root is never asked, even if it lists URLs. In a chain of three, only certificates 1 and
    // 2 lead to downloads.
    if (m_walk.State().certificate == 0) {
        VEK_TRACE_INFO(m_tracer) << (ocsp ? " ocsp" : " crl") << ": dont check first certificate";
        return false;
    }
    MakeAsyncRequest(*url);
    return true;
}

void RequestContext::MakeAsyncRequest(const vek::string_t& url) {
    const bool ocsp = m_walk.State().type == CheckType::kCheckingOscp;
    VEK_TRACE_INFO(m_tracer) << (ocsp ? " MakeAsyncOscpRequest" : " MakeAsyncCrlRequest");
    std::unique_lock lock(m_mutex);
    // Taken before asking, since the answer may come while the client is still being called. If
    // the count goes from 2 to 3 meanwhile, the controller returned below belongs to a question
    // that is already over.
    const std::size_t answersBefore = m_answers;
    const bool stopped = m_stopped;
    lock.unlock();
    if (stopped) {
        VEK_TRACE_ERROR(m_tracer) << " Stopped";
        return Finish({vek::kOperationCancelled});
    }

    const http_client::RequestOptions options{.ConnectionTimeOut = kDownloadTimeoutMs,
                                              .RequestTimeOut = kDownloadTimeoutMs};
    const http_client::IHttpClientCertRevocation::Question question{
        m_services.cache, m_settings, options, url, m_context.At(m_walk.State().certificate), this};
    vek::objptr_t<vek::IRequestController> download;
    const vek::result_t result = ocsp ? m_services.client.TryToRequestCertStatusUsingOcspAsync(question, download.put())
                                      : m_services.client.TryToRequestCertStatusUsingCrlAsync(question, download.put());
    VEK_TRACE_INFO(m_tracer) << " TryToRequestCertStatusUsing" << (ocsp ? "Ocsp" : "Crl") << "Async result "
                             << MakeHttpResultFormatter(result) << " : " << download.get();
    // A question that cannot be started ends the check with that result; the next URL is not
    // tried.
    if (vek::Failed(result))
        return Finish({result});

    // With the answer already in, the download to cancel is a later one.
    lock.lock();
    if (m_answers != answersBefore)
        return;
    m_download = download;
    // A Cancel that came before m_download was stored found no controller, so its request is made
    // up for here. The lock is released first, because an answer to the cancelling would take it
    // again in OnAnswer.
    const bool stoppedMeanwhile = m_stopped;
    lock.unlock();
    if (stoppedMeanwhile)
        download->Cancel();
}

void RequestContext::OnExtendedRequestInfo(const ConnectionInfo& connection) {
    m_pkiHost = connection.host;
    m_pkiEndpoint = connection.endpoint;
    VEK_TRACE_DEBUG(m_tracer) << "m_extendedRequestInfo " << m_pkiEndpoint;
}

void RequestContext::OnRevokationRequestCompleted(CertRevokeStatus status) {
    VEK_TRACE_INFO(m_tracer) << " ->OnRevokationRequestCompleted " << status;
    // Must be read before OnAnswer moves the walk. The code only goes to the error report; the
    // caller learns of a revoked certificate through CertificateChecked.
    const vek::result_t revoked =
        m_walk.State().type == CheckType::kCheckingOscp ? kCertificateUntrustedByOscp : kServerCertificateIsRevoked;
    OnAnswer({.status = status}, status == CertRevokeStatus::kRevoked ? revoked : vek::kOk);
}

void RequestContext::OnRevokationRequestFailed(vek::result_t result) {
    VEK_TRACE_INFO(m_tracer) << " ->OnRevokationRequestFailed " << MakeHttpResultFormatter(result);
    // Every failed URL is noted for the report, even when a later one answers Good.
    OnAnswer({result}, result);
}

void RequestContext::OnAnswer(const Outcome& answer, vek::result_t errorToReport) noexcept {
    vek::objptr_t<vek::IRequestController> ended;
    {
        // Counting the answer and taking the controller in one locked step lets MakeAsyncRequest
        // tell whether its controller is still current. The swap leaves the release of the
        // controller until after the lock.
        const std::lock_guard lock(m_mutex);
        ++m_answers;
        ended.swap(m_download);
    }
    m_walk.Record(answer);
    // Has to come before Advance, while the walk still stands on the certificate that was asked.
    if (vek::Failed(errorToReport))
        m_errors.Add(errorToReport, {m_walk.State().certificate, m_walk.IsStaplingChecked(), m_pkiHost, m_pkiEndpoint});

    // Ends the check here, as the walk would take a cancellation for a failed URL and try the next
    // one.
    if (answer.result == vek::kOperationCancelled)
        Finish(answer);
    else if (Advance())
        Run();
}

/// Ends the check when the walk is over.
bool RequestContext::Advance() {
    if (m_walk.Advance())
        return true;
    const std::optional<Outcome>& answer = m_walk.State().answer;
    if (!answer)
        VEK_TRACE_INFO(m_tracer) << " Nothing was checked. Returning good state";
    // A chain of only a root, with no staple, gets here without an answer and ends as Good. False
    // tells the caller that Finish has run.
    Finish(answer.value_or(Outcome{.status = CertRevokeStatus::kGood}));
    return false;
}

void RequestContext::Finish(const Outcome& outcome) noexcept {
    // Several paths can end a check, such as an exception in Run after an answer; only the first
    // delivers its outcome.
    if (m_finished.exchange(true))
        return;
    // The old value is put back afterwards, since a callback may start another check that finishes
    // on this thread.
    const bool nested = std::exchange(t_callingBack, true);
    m_errors.ReportHttpsErrors();
    // An exception from the callback stops here, so that the check is still unregistered and its
    // waiters are woken.
    vek::Guard(m_tracer, [&] { CallBack(outcome); });
    // The callback may own the facade, and so may its last release.
    m_callback.reset();
    t_callingBack = nested;

    VEK_TRACE_INFO(m_tracer) << "UnregisterRequest " << this;
    m_services.registry.Remove(this);
    VEK_TRACE_INFO(m_tracer) << " end of work has been set";
    // Set last, so that a finished Wait means the callback has returned. A callback must therefore
    // not wait for its own check.
    m_endOfWork.Set();
}

void RequestContext::CallBack(const Outcome& outcome) {
    if (vek::Failed(outcome.result)) {
        VEK_TRACE_INFO(m_tracer) << " <- CheckFailed " << MakeHttpResultFormatter(outcome.result) << " started";
        m_callback->CheckFailed(outcome.result);
        VEK_TRACE_INFO(m_tracer) << " <- CheckFailed " << MakeHttpResultFormatter(outcome.result) << " ended";
    } else {
        VEK_TRACE_INFO(m_tracer) << " <- CertificateChecked " << OcspStatusToText(outcome.status) << " started";
        m_callback->CertificateChecked(outcome.status);
        VEK_TRACE_INFO(m_tracer) << " <- CertificateChecked " << OcspStatusToText(outcome.status) << " ended";
    }
}

// The result tells how the waiting went, not how the check ended; that goes only to the callback.
vek::result_t RequestContext::Wait() {
    VEK_TRACE_INFO(m_tracer) << " -> Wait started";
    const vek::result_t result = m_endOfWork.Wait();
    VEK_TRACE_INFO(m_tracer) << " -> Wait ended";
    return result;
}

vek::result_t RequestContext::TimedWait(std::uint32_t milliseconds) {
    VEK_TRACE_INFO(m_tracer) << " -> TimedWait " << milliseconds << " started";
    const vek::result_t result = m_endOfWork.Wait(milliseconds);
    VEK_TRACE_INFO(m_tracer) << " -> TimedWait " << milliseconds << " ended";
    return result;
}

vek::result_t RequestContext::Cancel() {
    // The callback that this causes may drop the caller's handle.
    const vek::objptr_t<RequestContext> self(this);
    VEK_TRACE_INFO(m_tracer) << " -> Cancel start";
    std::unique_lock lock(m_mutex);
    // Setting the flag and copying the controller under one lock leaves no gap: either the
    // controller is seen here, or MakeAsyncRequest sees the flag. The check itself ends later,
    // through its answer or at the next download.
    m_stopped = true;
    const auto download = m_download;
    lock.unlock();

    VEK_TRACE_INFO(m_tracer) << (download ? " cancel current request..." : " no controller was count for cancel...");
    if (download)
        download->Cancel();
    VEK_TRACE_INFO(m_tracer) << " -> Cancel end";
    return vek::kOk;
}

}  // namespace wirehub::revocation
