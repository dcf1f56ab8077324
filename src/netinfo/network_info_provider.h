#pragma once

#include <vek/implements.h>
#include <vek/service_locator.h>

#include "netinfo/network_watchers.h"
#include "vek/sync/copy_on_write_list.h"
#include "vek/sync/event.h"
#include "vek/sync/thread.h"

namespace wirehub::netinfo {

/// Tells whether the machine is connected, and to what kind of network.
/// Its worker thread follows the network list and makes every call to a subscriber or to the category sink. The
/// category queries read the list on the caller's thread and so work even when the worker could not start.
class NetworkInfoProvider final : public vek::Implements<INetworkConnectionEventsSubscription, INetworkInfoProvider,
                                                         INetworkInfoProvider2, INetworkCategoryProvider> {
public:
    explicit NetworkInfoProvider(vek::IServiceLocator* locator,
                                 std::unique_ptr<NetworkList> networkList = MakeSystemNetworkList());
    ~NetworkInfoProvider() override;

    vek::result_t Subscribe(INetworkConnectionEvents* subscriber) override;
    vek::result_t Unsubscribe(INetworkConnectionEvents* subscriber) override;

    vek::result_t GetNetworkStatus(ConnectionStatus& status) override;
    vek::result_t GetNetworkStatus(ConnectionStatus& status, std::uint32_t timeoutMs) override;

    vek::result_t GetNetworkCategory(vek::wstring_view_t name, NetworkCategory& category) override;
    vek::result_t GetNetworkCategoryByAdapterId(const vek::Guid& adapterId, NetworkCategory& category) override;

private:
    void WorkerThread(const vek::CancellationToken& quit) noexcept;
    void FollowNetworks(const vek::CancellationToken& quit);
    void OnConnectionChanged(ConnectionStatus status);
    vek::result_t CheckState() const noexcept;
    ConnectedNetworks QueryNetworks(const char* failure) const;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<INetworkCategoryEvents> m_categoryEvents;
    const std::unique_ptr<NetworkList> m_networkList;
    vek::CopyOnWriteList<INetworkConnectionEvents> m_subscribers;
    std::atomic<ConnectionStatus> m_status{kNoConnection};
    std::atomic<bool> m_ready{false};
    vek::Event m_startUpEnded;
    vek::thread m_worker;
};

}  // namespace wirehub::netinfo
