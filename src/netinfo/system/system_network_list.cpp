/*
 * Builds the list of connected networks from the kernel's interfaces, with one network for each
 * interface that is enabled, is not the loopback and has some reach. Subscriptions wait on a
 * netlink change monitor.
 */
#include "netinfo/network_list.h"
#include "netinfo/system/derived_ids.h"
#include "netlink/change_monitor.h"
#include "netlink/network_interface.h"

namespace wirehub::netinfo {
namespace {

// Judges by configuration alone: a default gateway counts as internet, a network without one as
// local, and neither as 0. IPv4 with a gateway and IPv6 without one combine to kIpv4Internet |
// kIpv6LocalNetwork.
Connectivity ReachOf(const std::optional<netlink::IpConfig>& config, Connectivity local, Connectivity internet) {
    if (config && !config->defaultGateways.empty())
        return internet;
    return config && !config->networks.empty() ? local : 0;
}

class KernelSubscription final : public NetworkList::Subscription {
public:
    bool Wait(const vek::CancellationToken& stop) override { return m_monitor.Wait(stop); }

private:
    netlink::ChangeMonitor m_monitor;
};

class SystemNetworkList final : public NetworkList {
public:
    ConnectedNetworks GetNetworks() override {
        ConnectedNetworks networks;
        for (const netlink::NetworkInterfaceInfo& link : netlink::EnumerateNetworkInterfaces()) {
            const Connectivity connectivity = ReachOf(link.ipv4, kIpv4LocalNetwork, kIpv4Internet) |
                                              ReachOf(link.ipv6, kIpv6LocalNetwork, kIpv6Internet);
            // Both ids come from the name, so they stay the same from one list to the next.
            if (link.enabled && link.interfaceType != netlink::InterfaceType::kSoftwareLoopback && connectivity != 0)
                networks.push_back({NetworkIdOf(link.name), AdapterIdOf(link.name), link.name, connectivity});
        }
        return networks;
    }

    std::unique_ptr<Subscription> Subscribe() override { return std::make_unique<KernelSubscription>(); }
};

}  // namespace

std::unique_ptr<NetworkList> MakeSystemNetworkList() {
    return std::make_unique<SystemNetworkList>();
}

}  // namespace wirehub::netinfo
