#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>

#include <optional>

#include "vek/text/fixed_text.h"
#include "vek/trace/stream.h"

// Nothing here allocates or throws. The parsers take narrow and wide text.

namespace vek::network {

/// Reads four dotted numbers (decimal, octal or hexadecimal) and leaves `cursor` behind them.
template <class Char>
bool ParseIpv4AddressText(std::basic_string_view<Char>& cursor, std::uint32_t& address) noexcept;

/// Reads an IPv6 address and leaves `cursor` behind it.
template <class Char>
bool ParseIpv6AddressText(std::basic_string_view<Char>& cursor, uint128_t& address) noexcept;

/// Reads a whole text of the form "address%zone" or "[address%zone]:port", where the address is IPv6 and the zone and
/// the port are optional. Anything else is kUnspecifiedError.
result_t ParseIpEndpointText(string_view_t text, IpEndpoint& endpoint) noexcept;
result_t ParseIpEndpointText(wstring_view_t text, IpEndpoint& endpoint) noexcept;

/// The address, when the whole text is an IPv4 address or what ParseIpEndpointText takes.
std::optional<IpAddress> ParseIpAddress(string_view_t text) noexcept;
std::optional<IpAddress> ParseIpAddress(wstring_view_t text) noexcept;

/// Empty for an empty address.
text::FixedText65 FormatIpAddress(const IpAddress& address) noexcept;

/// A port or a scope of 0 is left out.
text::FixedText65 FormatIpEndpoint(const IpEndpoint& endpoint) noexcept;

trace::Stream& operator<<(trace::Stream& stream, const IpAddress& address) noexcept;
trace::Stream& operator<<(trace::Stream& stream, const IpEndpoint& endpoint) noexcept;
trace::Stream& operator<<(trace::Stream& stream, std::span<const IpAddress> addresses) noexcept;

}  // namespace vek::network
