#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>

#include <algorithm>
#include <optional>

namespace wirehub::url_normalizer {

constexpr bool IsAscii(const auto& text) noexcept {
    return std::ranges::all_of(text, [](char32_t c) { return c < 0x80; });
}

bool HasAcePrefix(vek::wstring_view_t label) noexcept;

// The conversions work label by label and change no letter's case. A label of more than 256 units is kOutOfSpace and
// one that Punycode refuses is kUnspecifiedError; `host` then stays as it was.

/// Writes each label that is not ASCII as "xn--" and its Punycode, and each of the four full stops as ".".
vek::result_t ConvertHostToAscii(vek::wstring_t& host);
vek::result_t ConvertHostToUnicode(vek::wstring_t& host);

/// The name by which DNS and servers know a host that a user wrote: an ASCII host as it stands, any other in small
/// letters and with its labels converted by ConvertHostToAscii. Empty when the UTF-8 is malformed (an encoded surrogate
/// included) or a label fails.
vek::string_t ToDnsName(vek::string_view_t host);

/// Reads an IPv4 address of one to four decimal, octal or hexadecimal parts, of which the last fills the rest.
std::optional<vek::network::IpAddress> ParseClassicIpv4(vek::wstring_view_t host) noexcept;
std::optional<vek::network::IpAddress> ParseClassicIpv4(vek::string_view_t host) noexcept;

}  // namespace wirehub::url_normalizer
