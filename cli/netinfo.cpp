/*
 * Prints a report on the network from three sources: the connectivity from a provider found
 * through the host's locator, the interfaces straight from netlink, and the Wi-Fi networks from a
 * provider that the host creates. Each part is printed before the next is queried, so a failure
 * later on leaves the earlier lines in place and leaves RunNetinfo as an exception.
 */
#include "cli/netinfo.h"

#include <wirehub/network_info.h>
#include <wirehub/wlan_info.h>

#include <iostream>

#include "host/network_services.h"
#include "netlink/network_interface.h"
#include "vek/network/address_text.h"
#include "vek/object/services.h"

namespace wirehub::cli {
namespace {

using vek::trace::ToText;

// An interface without a configuration for one IP version prints nothing for it.
void PrintAddresses(const std::optional<netlink::IpConfig>& config) {
    if (!config)
        return;
    for (const netlink::IpNetwork& network : config->networks)
        std::cout << ToText("  address ", network.address, '/', network.prefixLength, '\n');
    for (const netlink::Gateway& gateway : config->defaultGateways)
        std::cout << ToText("  gateway ", gateway.address, '\n');
}

void PrintInterface(const netlink::NetworkInterfaceInfo& info) {
    std::cout << "interface " << info.name << (info.enabled ? " up" : " down");
    if (info.physicalAddress)
        std::cout << ToText(' ', *info.physicalAddress);
    std::cout << '\n';
    PrintAddresses(info.ipv4);
    PrintAddresses(info.ipv6);
}

/// A stranger's network name must not be able to send commands to the terminal.
vek::string_t Printable(const WlanSsid& ssid) {
    vek::string_t text(vek::AsText(ssid.View()));
    std::ranges::replace_if(
        text, [](char c) { return c < ' ' || c > '~'; }, '?');
    return text;
}

}  // namespace

void RunNetinfo() {
    // Both services are registered before anything is asked of the host.
    host::Host host;
    host::RegisterNetworkInfo(host);
    host::RegisterWlanInfo(host);

    ConnectionStatus status = kNoConnection;
    VEK_CHECK_RESULT(vek::objclient::GetInterface<INetworkInfoProvider>(host.Locator())->GetNetworkStatus(status),
                     "Cannot read the connectivity");
    std::cout << "connectivity=" << status << '\n';

    for (const netlink::NetworkInterfaceInfo& info : netlink::EnumerateNetworkInterfaces())
        PrintInterface(info);

    vek::vector_t<WlanNetworkInfo> networks;
    const auto wlan = host.Create<IWlanInfoProvider>(kWlanInfoProviderProxyClassId);
    // The two flags together ask for networks in either state; the loop below tells them apart by
    // kWlanConnected.
    VEK_CHECK_RESULT(wlan->GetAvailableNetworks(kWlanConnected | kWlanDisconnected, networks),
                     "Cannot list the Wi-Fi networks");
    for (const WlanNetworkInfo& network : networks) {
        std::cout << "wifi '" << Printable(network.ssid) << "' signal=" << network.signalQuality
                  << (network.connectionStatus & kWlanConnected ? " connected\n" : "\n");
    }
}

}  // namespace wirehub::cli
