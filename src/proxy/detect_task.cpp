#include "proxy/detect_task.h"

#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {

using vek::network::MaskUrl;
using vek::trace::ResultCodeText;

/// Written by the detection, and read by the task once that has ended.
class ProxyDetectTask::CallbackProxyDetection final : public vek::Implements<IProxyDetectCallback> {
public:
    CallbackProxyDetection(vek::ITracer* tracer, const vek::wstring_t& url) : m_tracer(tracer), m_url(url) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << " CallbackProxyDetection " << this;
    }

    vek::result_t OnProxyDetectRequestFailed(vek::result_t failure) override {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "<- OnProxyDetectRequestFailed: " << this << ' ' << MaskUrl(m_url)
                                 << " : " << ResultCodeText{failure};
        result = failure;
        return vek::kOk;
    }

    vek::result_t OnProxyDetectRequestSucceeded(const ProxyList& found) override {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "<- OnProxyDetectRequestSucceeded: " << this << ' '
                                 << MaskUrl(m_url) << " proxies found: " << found.size();
        proxies = found;
        result = vek::kOk;
        return vek::kOk;
    }

    vek::result_t result = vek::kNotInitialized;
    ProxyList proxies;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::wstring_t m_url;
};

ProxyDetectTask::ProxyDetectTask(vek::ITracer* tracer, vek::objptr_t<ProxyDetectorImpl> engine,
                                 vek::security::ImpersonationProviders providers, Query query)
    : m_tracer(tracer), m_providers(std::move(providers)), m_query(std::move(query)), m_engine(std::move(engine)) {}

bool ProxyDetectTask::Run() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Task started " << this;
    std::unique_lock lock(m_mutex);
    const auto engine = std::move(m_engine);
    if (m_cancelled) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Task was cancelled " << this;
        return false;
    }
    lock.unlock();
    const vek::result_t result = vek::Guard(m_tracer, kDetectorTag, [&] { Detect(*engine); });
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Task ended " << this;
    return vek::Succeeded(result);
}

void ProxyDetectTask::Cancel() {
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Cancel task " << this << " {";
    m_cancellation.RequestCancel();
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_request) {
        m_request->Cancel();
        m_request->Wait();
    } else {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Cancelled unstarted task " << this;
        m_result = vek::kOperationCancelled;
    }
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "Cancel task " << this << " }";
}

vek::result_t ProxyDetectTask::TakeResult(ProxyList& proxies) {
    const std::lock_guard lock(m_mutex);
    proxies = std::move(m_proxies);
    return m_result;
}

void ProxyDetectTask::Detect(ProxyDetectorImpl& engine) {
    const auto callback = vek::MakeObject<CallbackProxyDetection>(m_tracer.get(), m_query.url);
    const WinHttpDetector::Request request = StartImpersonated(engine, callback.get());

    std::unique_lock lock(m_mutex);
    if (request) {
        m_request = request;
        if (m_cancelled)
            request->Cancel();
        lock.unlock();
        request->Wait();
        lock.lock();
    }
    if (vek::Failed(callback->result))
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "Detection error " << this << ": "
                                  << ResultCodeText{callback->result} << ": returning empty proxy list"
                                  << (request ? "" : ".");
    m_proxies = std::move(callback->proxies);
    m_result = vek::kOk;
}

WinHttpDetector::Request ProxyDetectTask::StartImpersonated(ProxyDetectorImpl& engine, IProxyDetectCallback* callback) {
    try {
        vek::security::ScopedImpersonator impersonator(m_providers, m_tracer.get());
        if (const vek::result_t result = impersonator.Impersonate(); vek::Failed(result))
            VEK_TRACE_WARNING(m_tracer) << kDetectorTag << "Impersonate failed: " << ResultCodeText{result}
                                        << " trying to continue";
        return engine.GetProxyAddressAsync(m_query.url, m_query.useIE, m_query.proxyForLocals, callback,
                                           m_cancellation.GetToken());
    } catch (...) {
        callback->OnProxyDetectRequestFailed(vek::ManageException(m_tracer, kDetectorTag));
        return nullptr;
    }
}

}  // namespace wirehub::proxy
