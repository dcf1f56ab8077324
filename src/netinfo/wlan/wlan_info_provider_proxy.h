#pragma once

#include <chrono>

#include "netinfo/wlan/wlan_info_provider.h"

namespace wirehub::netinfo {

/// Forwards every call to the provider that the host offers, and replaces a remote one that has been lost.
/// Safe from any thread: a call keeps the worker that it started with.
class WlanInfoProviderProxy final : public WlanProviderInterfaces {
public:
    /// How long a call waits before it is repeated with a new worker.
    static constexpr std::chrono::milliseconds kRetryPause{50};

    explicit WlanInfoProviderProxy(vek::IServiceLocator* locator, std::chrono::milliseconds retryPause = kRetryPause);
    ~WlanInfoProviderProxy() override;

    vek::result_t GetAvailableNetworks(WlanConnectionStatus statusMask,
                                       vek::vector_t<WlanNetworkInfo>& networks) override;
    vek::result_t GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>& accessPoints) override;
    vek::result_t GetAdapters(vek::vector_t<WlanAdapterInfo>& adapters) override;
    vek::result_t GetAccessPointsAvailableForAdapter(const vek::Guid& adapterId,
                                                     vek::vector_t<WlanAccessPointInfo>& accessPoints) override;
    vek::result_t GetAccessPointsWithElements(const vek::Guid& adapterId,
                                              vek::vector_t<WlanAccessPointWithElements>& accessPoints) override;
    vek::result_t Reserved() override;

private:
    using Worker = std::tuple<vek::objptr_t<IWlanInfoProviderEx>, vek::objptr_t<IWlanInfoProvider>,
                              vek::objptr_t<IWlanAccessPointsProvider>, vek::objptr_t<IWlanAdaptersInfo>>;

    template <class I, class... Parameters, class... Args>
    vek::result_t Forward(vek::result_t (I::*operation)(Parameters...), Args&... args) noexcept;

    template <class I>
    vek::objptr_t<I> Current();

    bool ShouldRecover(vek::result_t result) const;
    void FetchWorker();

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<vek::IServiceLocator> m_locator;
    const bool m_usesMainHost;
    const std::chrono::milliseconds m_retryPause;
    std::mutex m_mutex;
    Worker m_worker;
};

}  // namespace wirehub::netinfo
