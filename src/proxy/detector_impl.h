#pragma once

#include <vek/implements.h>
#include <vek/thread_pool.h>

#include "proxy/address_detector.h"
#include "proxy/winhttp_detector.h"

namespace wirehub::proxy {

/// The engine of detection: it lets local targets go direct and hands the others, without login, path or query, to the
/// WinHttpDetector. As a task it is the periodic WPAD probe. Called from any thread.
class ProxyDetectorImpl final : public vek::Implements<vek::IThreadPoolTask> {
public:
    explicit ProxyDetectorImpl(vek::ITracer* tracer, ProxySystem system = {});

    /// Gives the handle of a detection that goes on, or null when the callback has been called. `token`, like
    /// CancelAllAndWait, ends the wait for the target's addresses.
    WinHttpDetector::Request GetProxyAddressAsync(vek::wstring_view_t url, bool useIe, bool proxyForLocal,
                                                  IProxyDetectCallback* callback, const vek::CancellationToken& token);
    void ResetSession();
    void CancelAllAndWait();
    bool Run() override;

private:
    bool IsLocalAddress(vek::wstring_view_t host, const vek::CancellationToken& token) const;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const AddressDetector m_addressDetector;
    WinHttpDetector m_detector;
};

}  // namespace wirehub::proxy
