#pragma once

#include <vek/ip_address.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"

namespace wirehub::proxy {

struct Network {
    static constexpr unsigned kIpv4Bits = 32;
    static constexpr unsigned kIpv6Bits = 128;

    /// The bits of an address of the family.
    static constexpr unsigned WidthOf(const vek::network::IpAddress& address) noexcept {
        return address.IsIpv4() ? kIpv4Bits : kIpv6Bits;
    }

    /// The network of the first `bits` bits of `address`, or none where the family has fewer.
    static constexpr std::optional<Network> Of(const vek::network::IpAddress& address, unsigned bits) noexcept {
        using vek::network::uint128_t;
        const unsigned width = WidthOf(address);
        if (bits > width)
            return std::nullopt;
        const uint128_t all = width == kIpv6Bits ? ~uint128_t{0} : (uint128_t{1} << width) - 1;
        const uint128_t mask = bits == 0 ? 0 : (all << (width - bits)) & all;
        return Network{{address.value & mask, address.family}, mask};
    }

    constexpr bool Contains(const vek::network::IpAddress& other) const noexcept {
        return other.family == address.family && ((other.value ^ address.value) & mask) == 0;
    }

    vek::network::IpAddress address;
    vek::network::uint128_t mask = 0;
};

/// One address of this machine, with the network around it.
struct LocalNetwork {
    std::string adapter;
    Network network;
};

using LocalNetworks = std::vector<LocalNetwork>;

/// The networks of the adapters that are up.
platform::OsError ReadAdapterPrefixes(LocalNetworks& networks);

/// The IPv4 networks alone, read without netlink, which a sandbox may forbid.
platform::OsError ReadAddressTable(LocalNetworks& networks);

}  // namespace wirehub::proxy
