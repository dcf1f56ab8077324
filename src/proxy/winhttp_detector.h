#pragma once

#include <vek/request_controller.h>

#include <list>
#include <mutex>

#include "proxy/detection.h"
#include "vek/sync/thread.h"

namespace wirehub::proxy {

/// The order of detection: WPAD, else the PAC script, else the manual proxy, as the user's settings say.
/// Called from any thread. Its lock is never held while a query, a callback or an operation runs.
class WinHttpDetector {
public:
    using Request = vek::objptr_t<vek::IRequestController>;

    WinHttpDetector(vek::ITracer* tracer, ProxySystem system);
    ~WinHttpDetector();

    /// Whether queries run on threads of their own, where they can be cancelled one by one, or on the caller's.
    bool IsAsynchronous() const noexcept { return m_asynchronous; }
    /// Cancelled by CancelAll.
    vek::CancellationToken Cancellation() const noexcept { return m_cancellation.GetToken(); }

    /// Gives the handle of a detection that goes on, or null when the callback has been called.
    Request Detect(const vek::wstring_t& url, bool useIeSettings, IProxyDetectCallback* callback);

    /// Probes for WPAD, which may take many seconds, and suspends or resumes its use.
    void UpdateWpadState();

    /// Cancels the running queries and starts over.
    void ResetSession();

    /// Cancels the running queries and all later ones, and waits for their threads.
    void CancelAll();

    // For the asynchronous queries.
    TimePoint Now() const { return m_system.now(); }
    void RemoveCancellable(vek::IRequestController* operation);

    /// Runs `query` on a new thread, which this object joins. Throws when there is none.
    void StartThread(std::function<void()> query);

    /// Suspends WPAD when its query took long to fail: every further one would delay a request as much.
    bool SuspendWpadIfSlow(const AutoProxyOptions& options, AutoProxyError error, Milliseconds duration);

private:
    using SessionPtr = std::shared_ptr<WinHttpSession>;

    struct Worker {
        std::atomic<bool> done = false;
        vek::thread thread;
    };

    SessionPtr MakeSession() const;
    SessionPtr CurrentSession();
    ProxySettings FindDefaultProxy(const InternetSettings& settings, const vek::wstring_t& url) const;
    Request DetectWpad(const vek::wstring_t& url, IProxyDetectCallback* callback);
    Request DetectCustomPac(const vek::wstring_t& url, const vek::wstring_t& pacUrl, IProxyDetectCallback* callback);
    Request GetProxyForUrl(const vek::wstring_t& url, const AutoProxyOptions& options, IProxyDetectCallback* callback,
                           const SessionPtr& session);
    vek::result_t QueryBlocking(const vek::wstring_t& url, AutoProxyOptions options, WinHttpSession& session,
                                ProxyList& proxies);
    vek::result_t AddCancellable(vek::IRequestController* operation);

    const vek::objptr_t<vek::ITracer> m_tracer;
    const ProxySystem m_system;
    const bool m_asynchronous;
    const vek::CancellationSource m_cancellation;

    std::mutex m_mutex;
    SessionPtr m_session;
    std::vector<Request> m_operations;
    std::list<Worker> m_workers;
};

}  // namespace wirehub::proxy
