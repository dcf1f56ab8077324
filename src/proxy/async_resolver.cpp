#include "proxy/async_resolver.h"

#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/security/scoped_impersonator.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {
namespace {

constexpr std::uint32_t kLongWaitMs = 60'000;

struct ErrorDescription {
    const char* name;
    vek::result_t result;
};

ErrorDescription Describe(AutoProxyError error) noexcept {
    switch (error) {
    case AutoProxyError::kNotEnoughMemory:
        return {"ERROR_NOT_ENOUGH_MEMORY", vek::kOutOfMemory};
    case AutoProxyError::kInvalidUrl:
        return {"ERROR_WINHTTP_INVALID_URL", vek::kInvalidArgument};
    case AutoProxyError::kUnrecognizedScheme:
        return {"ERROR_WINHTTP_UNRECOGNIZED_SCHEME", vek::kUnexpected};
    case AutoProxyError::kOperationCancelled:
        return {"ERROR_WINHTTP_OPERATION_CANCELLED", vek::kOperationCancelled};
    case AutoProxyError::kBadAutoProxyScript:
        return {"ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT", vek::kBasesCorrupted};
    case AutoProxyError::kUnableToDownloadScript:
        return {"ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT", vek::kUnspecifiedError};
    default:
        return {"Unknown", vek::kUnspecifiedError};
    }
}

}  // namespace

AsyncWinHttpProxyResolver::AsyncWinHttpProxyResolver(vek::ITracer* tracer, WinHttpDetector& detector,
                                                     std::shared_ptr<WinHttpSession> session, const vek::wstring_t& url,
                                                     const AutoProxyOptions& options, IProxyDetectCallback* callback)
    : m_tracer(tracer),
      m_detector(detector),
      m_session(std::move(session)),
      m_url(url),
      m_options(options),
      m_callback(callback) {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver " << this;
}

AsyncWinHttpProxyResolver::~AsyncWinHttpProxyResolver() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "~AsyncWinHttpProxyResolver " << this << " {";
    m_callback.reset();
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "~AsyncWinHttpProxyResolver " << this << " }";
}

bool AsyncWinHttpProxyResolver::Start() {
    const std::lock_guard lock(m_mutex);
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx started " << this << " : " << m_url << " callback "
                             << m_callback.get();
    Issue();
    return static_cast<bool>(m_callback);
}

vek::result_t AsyncWinHttpProxyResolver::Wait() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver: Wait " << this << " {";
    if (m_completed.Wait(kLongWaitMs) != vek::kOk) {
        VEK_TRACE_WARNING(m_tracer) << kDetectorTag << "Wait time is tool long.";
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "continue waiting...";
        m_completed.Wait();
    }
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver: Wait " << this << " }";
    return vek::kOk;
}

vek::result_t AsyncWinHttpProxyResolver::TimedWait(std::uint32_t milliseconds) {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver: TimedWait " << this << " : " << milliseconds
                             << " {";
    const vek::result_t result = m_completed.Wait(milliseconds);
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver: TimedWait " << this << " }";
    return result;
}

vek::result_t AsyncWinHttpProxyResolver::Cancel() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AsyncWinHttpProxyResolver: Cancel " << this;
    m_cancellation.RequestCancel();
    const std::lock_guard lock(m_mutex);
    WinHttpResolverCallback({AutoProxyError::kOperationCancelled});
    return vek::kOk;
}

void AsyncWinHttpProxyResolver::Query() {
    vek::security::ScopedImpersonator impersonator({}, m_tracer.get(), &m_user);
    impersonator.Impersonate();
    const AutoProxyAnswer answer = m_session->service->GetProxyForUrl(m_url, m_options, m_cancellation.GetToken());
    const std::lock_guard lock(m_mutex);
    WinHttpResolverCallback(answer);
}

void AsyncWinHttpProxyResolver::Issue() {
    if (m_cancellation.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx " << this << " cancelled";
        return Finish(vek::kOperationCancelled);
    }
    const vek::result_t result = vek::Guard(
        m_tracer, kDetectorTag, [this] { m_detector.StartThread([self = vek::objptr_t(this)] { self->Query(); }); });
    if (vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "GetProxyForUrlEx " << this << " ended: lastError "
                                  << vek::trace::ResultCodeText{result};
        Finish(result == vek::kOperationCancelled ? result : vek::kUnspecifiedError);
    }
}

void AsyncWinHttpProxyResolver::WinHttpResolverCallback(const AutoProxyAnswer& answer) {
    if (!m_callback)
        return;
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "WinHttpResolverCallback " << this << " { ";
    const vek::result_t result = vek::Guard(m_tracer, kDetectorTag, [&] {
        answer.error == AutoProxyError::kSuccess ? ProcessResult(answer.entries) : OnError(answer.error);
    });
    if (vek::Failed(result))
        Finish(result);
    if (m_callback)
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "WinHttpResolverCallback " << this
                                 << ": new operation was charged }";
    else
        VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "WinHttpResolverCallback " << this << " }";
}

void AsyncWinHttpProxyResolver::OnError(AutoProxyError error) {
    const ErrorDescription description = Describe(error);
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "WinHttpResolverCallback " << this << " error " << error << " '"
                             << description.name << '\'';
    m_detector.SuspendWpadIfSlow(m_options, error, Elapsed(m_start, m_detector.Now()));
    if (error == AutoProxyError::kLoginFailure && !m_options.autoLogonIfChallenged)
        RerunDetection();
    else
        Finish(description.result);
}

void AsyncWinHttpProxyResolver::RerunDetection() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "RerunDetection " << this << " for " << m_url
                             << " with new fAutoLogonIfChallenged";
    m_options.autoLogonIfChallenged = true;
    Issue();
}

void AsyncWinHttpProxyResolver::ProcessResult(const std::vector<AutoProxyEntry>& entries) {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "WinHttpResolverCallback " << this << " succeeded";
    if (m_session->cancellation.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx " << this << " ended. http session cancelled";
        return Finish(vek::kOperationCancelled);
    }
    ProxyList proxies;
    for (const AutoProxyEntry& entry : entries) {
        if (entry.scheme == ProxyScheme::kDirect) {
            proxies.emplace_back();
            VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx: " << this << " use direct";
        } else if (entry.IsHttpProxy()) {
            proxies.push_back({entry.host, entry.port});
            VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx: " << this << " AddProxy: '" << entry.host
                                     << ": " << entry.port;
        } else {
            VEK_TRACE_WARNING(m_tracer) << kDetectorTag << this
                                        << " Skiped proxy with unsupported scheme: " << entry.scheme;
        }
    }
    if (proxies.size() == 1 && proxies[0].address.empty()) {
        proxies.clear();
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx: " << this << " empty proxy. use direct";
    }
    Finish(vek::kOk, proxies);
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "GetProxyForUrlEx " << this << " ended: result " << vek::kOk;
}

void AsyncWinHttpProxyResolver::Finish(vek::result_t result, const ProxyList& proxies) {
    const auto callback = std::move(m_callback);
    if (!callback)
        return;
    vek::Guard(m_tracer, kDetectorTag, [&] {
        return vek::Failed(result) ? callback->OnProxyDetectRequestFailed(result)
                                   : callback->OnProxyDetectRequestSucceeded(proxies);
    });
    m_detector.RemoveCancellable(this);
    m_completed.Set();
}

}  // namespace wirehub::proxy
