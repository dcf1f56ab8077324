#pragma once

#include <vek/implements.h>
#include <wirehub/network_info.h>

#include <variant>

#include "netinfo/change_notificators.h"
#include "netinfo/subscription_dispatcher.h"
#include "netlink/network_interface.h"

namespace wirehub::netinfo {

/// Passes on those of the kernel's reports after which the interfaces really look different. It starts out knowing
/// no interface, so the first report always counts. Subscribers are called on the notificator's thread.
class NetworkConfigurationChangedEvents final
    : public vek::Implements<INetworkConfigurationChangedEventsSubscription, INetworkConfigurationChangedEvents> {
public:
    explicit NetworkConfigurationChangedEvents(vek::IServiceLocator* locator);
    ~NetworkConfigurationChangedEvents() override;

    vek::result_t Subscribe(INetworkConfigurationChangedEvents* subscriber) override;
    vek::result_t Unsubscribe(INetworkConfigurationChangedEvents* subscriber) override;
    vek::result_t UnsubscribeAndWait(INetworkConfigurationChangedEvents* subscriber) override;

    vek::result_t OnNetworkConfigurationChanged() override;

private:
    /// The notificators call this rather than the interface, whose table changes under them as destruction begins.
    vek::result_t Report() noexcept;

    /// The number of the new configuration, when there is one.
    std::optional<std::uint32_t> UpdateSnapshot();

    SubscriptionDispatcher<INetworkConfigurationChangedEvents> m_dispatcher;
    const vek::objptr_t<vek::ITracer> m_tracer;
    std::mutex m_snapshotMutex;
    std::vector<netlink::NetworkInterfaceInfo> m_snapshot;
    std::uint32_t m_configurationNumber = 0;
    std::variant<std::monostate, NetworkChangeNotificatorVista, NetworkChangeNotificatorXp> m_notificator;
};

}  // namespace wirehub::netinfo
