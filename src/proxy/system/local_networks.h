#pragma once

#include <vek/ip_address.h>

#include <string>
#include <vector>

#include "platform/os_error.h"

namespace wirehub::proxy {

struct Network {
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
