#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>
#include <vek/tracer.h>

#include <ctime>
#include <optional>

namespace wirehub::proxy {

/// The URL of the network's PAC script: DHCP option 252 from the system's lease files, else the first host
/// "wpad.<search domain>" that resolves. It never asks above a search domain, nor at one that is a public suffix:
/// strangers may own those names. A cancel ends it at once.
std::optional<vek::string_t> DiscoverPacUrl(vek::ITracer* tracer, const vek::CancellationToken& token);

/// Option 252 of the current lease in a file of dhclient, systemd-networkd or NetworkManager, if it is an HTTP URL.
std::optional<vek::string_t> FindPacUrlInLeases(vek::string_view_t file, std::time_t now);

}  // namespace wirehub::proxy
