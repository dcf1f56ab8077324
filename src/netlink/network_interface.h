#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>

#include <optional>

#include "vek/trace/stream.h"

namespace wirehub::netlink {

/// The IANA numbers of the kinds of interface that are told apart.
enum class InterfaceType : std::uint32_t {
    kOther = 1,
    kEthernetCsmacd = 6,
    kPpp = 23,
    kSoftwareLoopback = 24,
    kIeee80211 = 71,
    kTunnel = 131,
    kWwanpp = 243,
    kWwanpp2 = 244,
};

enum class PhysicalMediumType : std::uint32_t {};

struct PhysicalAddress {
    std::array<std::uint8_t, 6> bytes{};

    bool operator==(const PhysicalAddress&) const = default;
};

struct IpNetwork {
    vek::network::IpAddress address;
    std::uint32_t scopeId = 0;  ///< For IPv6, the index of the interface.
    std::uint8_t prefixLength = 0;

    bool operator==(const IpNetwork&) const = default;
};

struct Gateway {
    vek::network::IpAddress address;  ///< All zero for a default route that needs no gateway, as into a tunnel.
    std::optional<std::uint16_t> metric;

    bool operator==(const Gateway&) const = default;
};

/// What an interface has of one address family.
struct IpConfig {
    std::vector<IpNetwork> networks;
    std::vector<Gateway> defaultGateways;

    bool operator==(const IpConfig&) const = default;
};

using IpConfig4 = IpConfig;
using IpConfig6 = IpConfig;

struct NetworkInterfaceInfo {
    bool enabled = false;  ///< It is up and has a carrier.
    std::string name;
    std::string friendlyName;  ///< The alias, or else the name.
    std::string description;   ///< The kind of a virtual link.
    std::string dnsSuffix;     ///< The kernel knows none.
    InterfaceType interfaceType = InterfaceType::kOther;
    std::optional<PhysicalAddress> physicalAddress;
    std::optional<PhysicalMediumType> physicalMediumType;
    std::optional<IpConfig4> ipv4;
    std::optional<IpConfig6> ipv6;
    std::uint32_t index = 0;

    bool operator==(const NetworkInterfaceInfo&) const = default;
};

/// Every interface, in the kernel's order. Throws rather than give a part of them.
std::vector<NetworkInterfaceInfo> EnumerateNetworkInterfaces();

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const PhysicalAddress& address) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const NetworkInterfaceInfo& info) noexcept;

}  // namespace wirehub::netlink
