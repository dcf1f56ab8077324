#pragma once

#include <vek/containers.h>

#include <optional>
#include <vector>

#include "proxy/system/local_networks.h"

namespace wirehub::proxy {

/// An entry of `no_proxy`: every host, a name with its subdomains, or an address or a network; on one port or on all.
struct NoProxyEntry {
    bool everyHost = false;
    vek::string_t domain;  ///< In small letters, without a leading dot.
    std::optional<Network> network;
    std::uint16_t port = 0;  ///< 0 for every port.
};

using NoProxyList = std::vector<NoProxyEntry>;

/// The entries of a `no_proxy` text, which commas, semicolons or blanks separate: "*", "a.test", ".a.test", "*.a.test",
/// an address, "10.0.0.0/8", "[fd00::]/8", and any of these with ":port" ("[::1]:8080" for an IPv6 address). A
/// malformed entry is left out.
NoProxyList ParseNoProxy(vek::string_view_t text);

/// Whether the host of `url`, on its port (or its scheme's), matches an entry. Names are compared, not resolved.
bool IsBypassedByNoProxy(const NoProxyList& list, vek::wstring_view_t url);

}  // namespace wirehub::proxy
