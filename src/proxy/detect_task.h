#pragma once

#include "proxy/detector_impl.h"
#include "vek/security/scoped_impersonator.h"

namespace wirehub::proxy {

/// One detection as a blocking task, run as the host's user. A detection that fails gives kOk and a direct connection.
class ProxyDetectTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    struct Query {
        vek::wstring_t url;
        bool useIE;
        bool proxyForLocals;
    };

    ProxyDetectTask(vek::ITracer* tracer, vek::objptr_t<ProxyDetectorImpl> engine,
                    vek::security::ImpersonationProviders providers, Query query);

    bool Run() override;

    /// From any thread; returns once a running request has ended.
    void Cancel();

    /// For after the run.
    vek::result_t TakeResult(ProxyList& proxies);

private:
    class CallbackProxyDetection;

    void Detect(ProxyDetectorImpl& engine);
    WinHttpDetector::Request StartImpersonated(ProxyDetectorImpl& engine, IProxyDetectCallback* callback);

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::security::ImpersonationProviders m_providers;
    const Query m_query;

    const vek::CancellationSource m_cancellation;

    std::mutex m_mutex;
    vek::objptr_t<ProxyDetectorImpl> m_engine;
    bool m_cancelled = false;
    WinHttpDetector::Request m_request;
    vek::result_t m_result = vek::kNotReady;
    ProxyList m_proxies;
};

}  // namespace wirehub::proxy
