#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>

#include <optional>
#include <span>

// The address functions that PAC scripts written for IPv6 call: their texts list addresses separated by ";".

namespace wirehub::proxy {

/// An IPv4 or IPv6 address written as scripts write one: no brackets, zone or port.
std::optional<vek::network::IpAddress> ParseAddressLiteral(vek::string_view_t text) noexcept;

/// The IPv6 addresses, then the IPv4 ones, each once and in the order given, as dnsResolveEx and myIpAddressEx answer.
vek::string_t FormatAddressList(std::span<const vek::network::IpAddress> addresses);

/// isInNetEx: whether an address lies in a prefix such as "fe80::/10". A malformed text, or two families, answer false.
bool IsInPrefix(vek::string_view_t address, vek::string_view_t prefix) noexcept;

/// sortIpAddressList: the IPv6 addresses in ascending order, then the IPv4 ones; empty when an entry is no address, or
/// when there is none. Blanks and tabs around an address do not count.
vek::string_t SortAddressList(vek::string_view_t list);

}  // namespace wirehub::proxy
