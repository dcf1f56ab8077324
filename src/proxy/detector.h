#pragma once

#include <wirehub/proxy_detector.h>

#include "proxy/detect_task.h"
#include "proxy/thread_pool_facade.h"
#include "vek/object/services.h"

namespace wirehub::proxy {

/// Runs detections under the caller's time-out, on a pool of its own, and probes for WPAD every hour.
/// Called from any thread; the lock is not held while a detection runs.
class ProxyDetector final
    : public vek::Implements<IProxyDetector, IProxyDetectorSettingsInternal, ILocalAddressDetector> {
public:
    explicit ProxyDetector(vek::IServiceLocator* locator) : m_services(locator) {}
    ~ProxyDetector() override;

    vek::result_t Init();

    vek::result_t Detect(vek::wstring_view_t url, std::uint32_t typeMask, std::uint32_t timeoutMs,
                         ProxyList& proxies) override;
    vek::result_t QuickDetect(vek::wstring_view_t, std::uint32_t, ProxyList&) override { return vek::kFalse; }
    vek::result_t SetSettings(bool useIE, bool proxyForLocals, std::uint32_t flags) override;
    vek::result_t InvalidateCache() override;
    vek::result_t IsLocalAddress(vek::wstring_view_t host) override;

private:
    vek::ITracer* Tracer() const noexcept { return m_services.Tracer(); }
    vek::result_t CreatePool();
    vek::result_t RunDetection(vek::wstring_view_t url, std::uint32_t timeoutMs, ProxyList& proxies);
    vek::result_t RestartPeriodicCheck();
    void ResetSession();
    void CancelAndWait();

    const vek::ServiceLocatorHolder m_services;
    const AddressDetector m_addressDetector{Tracer()};
    vek::objptr_t<ProxyDetectorImpl> m_engine;
    std::optional<ProxyThreadPoolFacade> m_pool;
    vek::security::ImpersonationProviders m_impersonation;
    vek::objptr_t<vek::ITimerService> m_timer;

    std::mutex m_mutex;
    std::uint32_t m_flags = 0;
    bool m_useIE = true;
    bool m_proxyForLocals = false;
};

}  // namespace wirehub::proxy
