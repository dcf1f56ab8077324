#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>
#include <vek/ip_address.h>
#include <vek/request_controller.h>

#include <optional>

struct sockaddr;

namespace wirehub::proxy {

/// Empty for null and for other families.
vek::network::IpAddress ToIpAddress(const sockaddr* address) noexcept;

/// An IPv6 literal without its brackets; any other host as it is.
vek::string_view_t StripBrackets(vek::string_view_t host) noexcept;

/// The addresses of a name or a literal; none when it does not resolve. Blocks, and cannot be cancelled.
std::vector<vek::network::IpAddress> LookUpHost(vek::string_view_t host);

/// As above, but asked on a thread of the lookup's own, so that a cancel, or the end of `timeoutMs`, ends the wait at
/// once and answers nothing. The lookup is then left to end alone, holding nothing but itself. Throws when memory ran
/// out for the lookup.
std::optional<std::vector<vek::network::IpAddress>> LookUpHost(vek::string_view_t host,
                                                               const vek::CancellationToken& token,
                                                               std::uint32_t timeoutMs = vek::kInfinite);

/// The domains that the system's resolver appends to short names.
std::vector<std::string> ReadSearchDomains();

/// The IPv4 address from which this machine reaches other networks, else any it has, else the loopback address.
vek::network::IpAddress FindOwnAddress();

/// Every address of this machine but the loopback and link-local ones; failing those, the link-local ones; failing
/// those, the loopback ones.
std::vector<vek::network::IpAddress> FindOwnAddresses();

}  // namespace wirehub::proxy
