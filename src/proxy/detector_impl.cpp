#include "proxy/detector_impl.h"

#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/network/url.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {

using vek::network::MaskUrl;

ProxyDetectorImpl::ProxyDetectorImpl(vek::ITracer* tracer, ProxySystem system)
    : m_tracer(tracer), m_addressDetector(tracer), m_detector(tracer, std::move(system)) {
    if (m_detector.IsAsynchronous())
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "ProxyDetector will use WinHttpGetProxyForUrlEx";
}

WinHttpDetector::Request ProxyDetectorImpl::GetProxyAddressAsync(vek::wstring_view_t url, bool useIe,
                                                                 bool proxyForLocal, IProxyDetectCallback* callback,
                                                                 const vek::CancellationToken& token) {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << " GetProxyAddressAsync '" << MaskUrl(url) << "' useIe " << useIe
                             << " proxyForLocal " << proxyForLocal << " : callback " << callback;
    try {
        const auto parts = vek::network::ParseUrl(url);
        if (parts.host.empty() || (!proxyForLocal && IsLocalAddress(parts.host, token))) {
            VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "Direct connection is used for "
                                      << (parts.host.empty() ? "empty" : "local") << " address '" << MaskUrl(url);
            callback->OnProxyDetectRequestSucceeded({});
            return nullptr;
        }
        if (token.IsCancellationRequested()) {
            // Given up while the host was looked up: nobody waits for what a detection would find.
            VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Detection cancelled for '" << MaskUrl(url);
            callback->OnProxyDetectRequestFailed(vek::kOperationCancelled);
            return nullptr;
        }
        const vek::network::UrlComponents16 origin{
            .scheme = parts.scheme.empty() ? u"http" : parts.scheme, .host = parts.host, .port = parts.port};
        return m_detector.Detect(vek::network::ComposeUrl(origin), useIe, callback);
    } catch (...) {
        vek::ManageException(m_tracer, kDetectorTag);
        callback->OnProxyDetectRequestFailed(vek::kUnspecifiedError);
        return nullptr;
    }
}

bool ProxyDetectorImpl::IsLocalAddress(vek::wstring_view_t host, const vek::CancellationToken& token) const {
    const vek::CancellationSource lookup(token);
    const vek::CancellationCallback onCancelAll(m_detector.Cancellation(), [&lookup] { lookup.RequestCancel(); });
    return m_addressDetector.IsLocalAddress(host, lookup.GetToken());
}

void ProxyDetectorImpl::ResetSession() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << " ResetSession " << this;
    m_detector.ResetSession();
}

void ProxyDetectorImpl::CancelAllAndWait() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << " CancelAllAndWait " << this;
    m_detector.CancelAll();
}

bool ProxyDetectorImpl::Run() {
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "UpdateWpadState " << this << " started";
    m_detector.UpdateWpadState();
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "UpdateWpadState " << this << " ended";
    return true;
}

}  // namespace wirehub::proxy
