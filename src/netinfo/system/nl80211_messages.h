#pragma once

#include <map>

#include "netinfo/wlan/wlan_service.h"
#include "netlink/message.h"

/// What the kernel's wireless messages say, in the terms of the Wi-Fi service. Nothing here calls the kernel.
namespace wirehub::netinfo::nl80211 {

/// A generic netlink family: the type of its messages and its event groups by name.
struct Family {
    std::uint16_t id = 0;
    std::map<std::string, std::uint32_t, std::less<>> groups;
};

struct Interface {
    WlanInterface info;
    std::uint32_t index = 0;
    WlanSsid ssid;  ///< Of the network that it is connected to.
};

struct ScanResult {
    BssEntry entry;
    AvailableNetwork network;  ///< As this access point alone would make it.
};

Family DecodeFamily(const netlink::Message& message);

/// Nothing for an interface that joins no networks, such as a monitor or an access point.
std::optional<Interface> DecodeInterface(const netlink::Message& message);

/// Adds what one message of a radio's description shows.
void DecodePhyTypes(const netlink::Message& message, std::vector<WlanPhyType>& types);

std::optional<ScanResult> DecodeScanResult(const netlink::Message& message);
void DecodeStationRates(const netlink::Message& message, WlanConnection& connection);

/// One network for each identity and kind of security, as strong as its best access point.
std::vector<AvailableNetwork> GroupIntoNetworks(const std::vector<ScanResult>& results);

/// Turns events into notifications. The kernel's events name no network, so it remembers where each interface is.
class EventDecoder {
public:
    using InterfaceLookup = std::function<std::optional<Interface>(std::uint32_t index)>;

    EventDecoder(const std::vector<Interface>& interfaces, InterfaceLookup lookUp);

    std::optional<WlanNotification> Decode(const netlink::Message& message);

private:
    const InterfaceLookup m_lookUp;
    std::map<std::uint32_t, Interface> m_known;
};

}  // namespace wirehub::netinfo::nl80211
