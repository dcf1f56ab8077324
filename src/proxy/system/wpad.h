#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>

#include <ctime>
#include <optional>

namespace wirehub::proxy {

/// The URL of the network's PAC script: DHCP option 252 from the system's lease files, else the first host
/// "wpad.<search domain>" that resolves. It never asks above a search domain, where strangers may own the name.
std::optional<vek::string_t> DiscoverPacUrl(const vek::CancellationToken& token);

/// Option 252 of the current lease in a file of dhclient, systemd-networkd or NetworkManager, if it is an HTTP URL.
std::optional<vek::string_t> FindPacUrlInLeases(vek::string_view_t file, std::time_t now);

}  // namespace wirehub::proxy
