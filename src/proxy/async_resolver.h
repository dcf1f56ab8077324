#pragma once

#include <vek/implements.h>

#include "proxy/winhttp_detector.h"
#include "vek/sync/event.h"

namespace wirehub::proxy {

/// One PAC or WPAD query, on a thread of the detector. Safe from any thread; the callback is called under its lock.
/// Cancelling completes it at once, even while its thread is still stuck in a name lookup.
class AsyncWinHttpProxyResolver final : public vek::Implements<vek::IRequestController> {
public:
    /// The detector must outlive the query, though not this object.
    AsyncWinHttpProxyResolver(vek::ITracer* tracer, WinHttpDetector& detector, std::shared_ptr<WinHttpSession> session,
                              const vek::wstring_t& url, const AutoProxyOptions& options,
                              IProxyDetectCallback* callback);
    ~AsyncWinHttpProxyResolver() override;

    /// Returns false when the query has failed already.
    bool Start();

    vek::result_t Wait() override;
    vek::result_t TimedWait(std::uint32_t milliseconds) override;
    vek::result_t Cancel() override;

private:
    void Query();

    // Under the lock.
    void Issue();
    void WinHttpResolverCallback(const AutoProxyAnswer& answer);
    void OnError(AutoProxyError error);
    void RerunDetection();
    void ProcessResult(const std::vector<AutoProxyEntry>& entries);
    void Finish(vek::result_t result, const ProxyList& proxies = {});

    const vek::objptr_t<vek::ITracer> m_tracer;
    WinHttpDetector& m_detector;
    const std::shared_ptr<WinHttpSession> m_session;
    const vek::wstring_t m_url;
    const vek::security::SecurityContext m_user = vek::security::GetThreadSecurityContext();
    const TimePoint m_start = m_detector.Now();
    const vek::CancellationSource m_cancellation{m_session->cancellation.GetToken()};
    AutoProxyOptions m_options;  ///< Changed only between two queries.

    std::mutex m_mutex;
    vek::objptr_t<IProxyDetectCallback> m_callback;  ///< Null once it has been called.
    vek::Event m_completed;
};

}  // namespace wirehub::proxy
