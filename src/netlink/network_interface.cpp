/*
 * Lists the machine's network interfaces by asking the kernel over a route netlink socket for
 * three dumps in turn: links, addresses, routes. Links come first because they create the entries;
 * addresses and routes are then matched to these by interface index, and dropped when there is no
 * match. When the kernel reports that a dump was disturbed, the whole reading starts over with a
 * new reader, so no two attempts mix.
 */
#include "netlink/network_interface.h"

#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

#include "netlink/socket.h"
#include "vek/error/exception.h"

namespace wirehub::netlink {
namespace {

using platform::OsError;
using vek::network::IpAddress;

// A dump that a change has overtaken is taken again, but a machine in constant change must not hold the caller.
constexpr int kMostAttempts = 8;

// `name` must be filled in already, since the sysfs path is built from it. When that path can't be
// reached for whatever reason, the link counts as Ethernet.
InterfaceType TypeOf(std::uint16_t hardwareType, const std::string& name) {
    switch (hardwareType) {
    case ARPHRD_ETHER:
        // A wireless link presents itself as Ethernet.
        return ::access(("/sys/class/net/" + name + "/phy80211").c_str(), F_OK) == 0 ? InterfaceType::kIeee80211
                                                                                     : InterfaceType::kEthernetCsmacd;
    case ARPHRD_LOOPBACK:
        return InterfaceType::kSoftwareLoopback;
    case ARPHRD_PPP:
        return InterfaceType::kPpp;
    case ARPHRD_RAWIP:
        return InterfaceType::kWwanpp;
    case ARPHRD_NONE:
    case ARPHRD_TUNNEL:
    case ARPHRD_TUNNEL6:
    case ARPHRD_SIT:
    case ARPHRD_IPGRE:
        return InterfaceType::kTunnel;
    default:
        return InterfaceType::kOther;
    }
}

/// The zero address of the family when `bytes` hold none.
IpAddress ReadAddress(std::uint8_t family, vek::bytes_view_t bytes) noexcept {
    // The kernel gives an IPv4 address in network byte order: the bytes 192, 168, 1, 1 become
    // 0xC0A80101 after ntohl. IPv6 bytes are passed on as they are.
    return family == AF_INET
               ? IpAddress::FromIpv4(ntohl(ReadValue<std::uint32_t>(bytes).value_or(0)))
               : IpAddress::FromIpv6(ReadValue<vek::network::Ipv6Bytes>(bytes).value_or(vek::network::Ipv6Bytes{}));
}

/// Puts the kernel's tables of links, addresses and routes together.
class SnapshotReader {
public:
    OsError Read() {
        OsError error = m_socket.Open(NETLINK_ROUTE);
        if (error == OsError::kSuccess)
            error = Dump<ifinfomsg>(RTM_GETLINK, &SnapshotReader::AddLink);
        if (error == OsError::kSuccess)
            error = Dump<ifaddrmsg>(RTM_GETADDR, &SnapshotReader::AddAddress);
        if (error == OsError::kSuccess)
            error = Dump<rtmsg>(RTM_GETROUTE, &SnapshotReader::AddRoute);
        return error;
    }

    std::vector<NetworkInterfaceInfo> Take() noexcept { return std::move(m_interfaces); }

private:
    // A zeroed header names no address family, so one dump brings IPv4 and IPv6 together.
    template <class Fixed>
    OsError Dump(std::uint16_t type, void (SnapshotReader::*add)(const Message&)) {
        return m_socket.Exchange(Request(type, NLM_F_DUMP, Fixed{}), std::bind_front(add, this));
    }

    void AddLink(const Message& message) {
        const auto link = message.Header<ifinfomsg>();
        const Attributes attributes = message.After<ifinfomsg>();
        NetworkInterfaceInfo& info = m_interfaces.emplace_back();
        info.enabled = (link.ifi_flags & IFF_RUNNING) != 0;
        info.name = attributes.Text(IFLA_IFNAME);
        info.friendlyName = attributes.Text(attributes.Has(IFLA_IFALIAS) ? IFLA_IFALIAS : IFLA_IFNAME);
        info.description = attributes.Nested(IFLA_LINKINFO).Text(IFLA_INFO_KIND);
        info.interfaceType = TypeOf(link.ifi_type, info.name);
        // Hardware addresses differ in length, such as 4 bytes on an IPv4 tunnel or 20 on
        // InfiniBand; only one of 6 bytes fits.
        if (attributes.Bytes(IFLA_ADDRESS).size() == sizeof(PhysicalAddress))
            info.physicalAddress = attributes.Get<PhysicalAddress>(IFLA_ADDRESS);
        // A family listed here gets a config even if it has no address, so an empty config differs
        // from none.
        const Attributes families = attributes.Nested(IFLA_AF_SPEC);
        if (families.Has(AF_INET))
            info.ipv4.emplace();
        if (families.Has(AF_INET6))
            info.ipv6.emplace();
        info.index = link.ifi_index;
    }

    void AddAddress(const Message& message) {
        const auto address = message.Header<ifaddrmsg>();
        const Attributes attributes = message.After<ifaddrmsg>();
        // On a point-to-point link IFA_ADDRESS is the peer's.
        const vek::bytes_view_t own = attributes.Bytes(attributes.Has(IFA_LOCAL) ? IFA_LOCAL : IFA_ADDRESS);
        if (IpConfig* config = FindConfig(address.ifa_index, address.ifa_family)) {
            // fe80::1/64 on interface 3 gets scope 3 and prefix length 64; an IPv4 address gets
            // scope 0.
            config->networks.push_back({ReadAddress(address.ifa_family, own),
                                        address.ifa_family == AF_INET6 ? address.ifa_index : 0, address.ifa_prefixlen});
        }
    }

    /// The default routes of every table count, since a VPN often keeps its own out of the main one.
    void AddRoute(const Message& message) {
        const auto route = message.Header<rtmsg>();
        // Prefix length 0 marks a default route; the type test drops those that refuse or discard
        // traffic instead of forwarding it.
        if (route.rtm_dst_len != 0 || route.rtm_type != RTN_UNICAST)
            return;
        const Attributes attributes = message.After<rtmsg>();
        if (const auto index = attributes.Get<std::uint32_t>(RTA_OIF))
            return AddGateway(*index, route.rtm_family, attributes);

        for (vek::bytes_view_t hops = attributes.Bytes(RTA_MULTIPATH); const auto hop = ReadValue<rtnexthop>(hops);) {
            // A length of 0 would never advance the loop, and one past the end would cut outside
            // the buffer. Two hops of 16 bytes leave 32, 16, then 0 bytes, where ReadValue finds
            // no further hop.
            if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > hops.size())
                break;
            AddGateway(hop->rtnh_ifindex, route.rtm_family, Message{hops.first(hop->rtnh_len)}.After<rtnexthop>());
            hops = hops.subspan(hop->rtnh_len);
        }
    }

    // Several tables may hold the same default route, so a gateway already listed isn't added
    // twice.
    void AddGateway(std::uint32_t index, std::uint8_t family, const Attributes& hop) {
        IpConfig* config = FindConfig(index, family);
        const Gateway gateway{ReadAddress(family, hop.Bytes(RTA_GATEWAY))};
        if (config && std::ranges::count(config->defaultGateways, gateway) == 0)
            config->defaultGateways.push_back(gateway);
    }

    // Gives null for an unknown interface or another family, and otherwise creates a missing
    // config. The pointer leads into m_interfaces, so use it before another link is added.
    IpConfig* FindConfig(std::uint32_t index, std::uint8_t family) noexcept {
        const auto found = std::ranges::find(m_interfaces, index, &NetworkInterfaceInfo::index);
        if (found == m_interfaces.end() || (family != AF_INET && family != AF_INET6))
            return nullptr;
        std::optional<IpConfig>& config = family == AF_INET ? found->ipv4 : found->ipv6;
        return config ? &*config : &config.emplace();
    }

    Socket m_socket;
    std::vector<NetworkInterfaceInfo> m_interfaces;
};

}  // namespace

std::vector<NetworkInterfaceInfo> EnumerateNetworkInterfaces() {
    for (int attempt = 1;; ++attempt) {
        SnapshotReader reader;
        const OsError error = reader.Read();
        if (error == OsError::kSuccess)
            return reader.Take();
        // Only a disturbed dump is retried, up to the eighth attempt; other errors throw at once.
        if (error != OsError::kMoreData || attempt == kMostAttempts)
            throw vek::SystemException(error, "Can't enumerate network adapters");
    }
}

}  // namespace wirehub::netlink
