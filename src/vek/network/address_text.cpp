/*
 * Reads and writes IP addresses as text, alone or with a zone and a port. The parsing steps share
 * a cursor, a view that each shortens by what it consumed, so the next goes on from there; after a
 * failure it may stand partway, and code that wants a second try works on a copy. ParseEndpoint
 * wraps ParseIpv6AddressText in the optional brackets, zone and port, and ParseAddress tries IPv4
 * before it. Formatting runs through FormatIpEndpoint into a fixed buffer.
 */
#include "vek/network/address_text.h"

#include <limits>

#include "vek/text/ascii.h"
#include "vek/text/format.h"

namespace vek::network {
namespace {

template <class Char>
using View = std::basic_string_view<Char>;

constexpr int kGroups = 8;
constexpr int kGroupBits = 16;

template <class Char>
bool Skip(View<Char>& cursor, char expected) noexcept {
    if (!cursor.starts_with(expected))
        return false;
    cursor.remove_prefix(1);
    return true;
}

/// Reads at least one digit, and fails when the value does not fit.
template <class T, class Char>
bool ParseNumber(View<Char>& cursor, std::uint8_t base, T& number) noexcept {
    const std::size_t available = cursor.size();
    std::uint64_t value = 0;
    // HexDigitValue also takes letters, so `digit < base` is what stops a decimal number before
    // "a" and an octal one before "8".
    for (std::uint8_t digit = 0; !cursor.empty() && text::HexDigitValue(cursor.front(), digit) && digit < base;) {
        value = value * base + digit;
        // Checking after each digit keeps `value` far from overflowing 64 bits: for an octet,
        // "256" fails at its last digit.
        if (value > std::numeric_limits<T>::max())
            return false;
        cursor.remove_prefix(1);
    }
    number = static_cast<T>(value);
    return cursor.size() != available;
}

template <class Char>
bool ParseOctet(View<Char>& cursor, std::uint8_t& octet) noexcept {
    if (!cursor.starts_with('0'))
        return ParseNumber(cursor, 10, octet);
    // The leading zero stays in the text, so that a lone "0" still has its one digit. "010" gives
    // 8 and "0x1f" gives 31.
    if (cursor.size() < 2 || text::ToLowerAscii(cursor[1]) != 'x')
        return ParseNumber(cursor, 8, octet);
    cursor.remove_prefix(2);
    return ParseNumber(cursor, 16, octet);
}

/// Groups joined by single colons: what stands on one side of a "::".
struct GroupRun {
    uint128_t value = 0;
    int count = 0;
    bool endsInIpv4 = false;
};

template <class Char>
bool ParseGroupRun(View<Char>& cursor, GroupRun& run) noexcept {
    std::uint8_t digit = 0;
    // No group at all is a success with a count of 0, which "::" and "::1" need on their empty
    // sides.
    if (cursor.empty() || !text::HexDigitValue(cursor.front(), digit))
        return true;
    for (;;) {
        View<Char> dotted = cursor;
        if (std::uint32_t ipv4 = 0; ParseIpv4AddressText(dotted, ipv4)) {
            // Dotted form fills two groups and may push the count past eight; ParseIpv6AddressText
            // turns that down.
            run = {(run.value << 2 * kGroupBits) | ipv4, run.count + 2, true};
            cursor = dotted;
            return true;
        }
        std::uint16_t group = 0;
        if (run.count == kGroups || !ParseNumber(cursor, 16, group))
            return false;
        run = {(run.value << kGroupBits) | group, run.count + 1};
        // Both colons of a "::" are left for the caller. A single one is consumed and must lead to
        // another group, so "1:" fails.
        if (!cursor.starts_with(':') || cursor.substr(1).starts_with(':'))
            return true;
        cursor.remove_prefix(1);
    }
}

template <class Char>
bool AtEnd(View<Char> cursor) noexcept {
    // A zero character ends the text too, so a counted terminator does no harm.
    return cursor.empty() || cursor.front() == 0;
}

template <class Char>
result_t ParseEndpoint(View<Char> text, IpEndpoint& out) noexcept {
    // Filled apart from `out`, which keeps its old value when the text is refused.
    IpEndpoint endpoint{.address = {.family = IpFamily::kIpv6}};
    const bool bracketed = Skip(text, '[');
    // Each optional part reads as "absent, or present and valid". "[fe80::1%3]:80" gives scope 3
    // and port 80; without brackets the ":80" is left over and the text is refused.
    const bool valid = ParseIpv6AddressText(text, endpoint.address.value) &&
                       (!Skip(text, '%') || ParseNumber(text, 10, endpoint.scopeId)) &&
                       (!bracketed || (Skip(text, ']') && (!Skip(text, ':') || ParseNumber(text, 10, endpoint.port))));
    if (!valid || !AtEnd(text))
        return kUnspecifiedError;
    out = endpoint;
    return kOk;
}

template <class Char>
std::optional<IpAddress> ParseAddress(View<Char> text) noexcept {
    View<Char> cursor = text;
    if (std::uint32_t ipv4 = 0; ParseIpv4AddressText(cursor, ipv4) && cursor.empty())
        return IpAddress::FromIpv4(ipv4);
    if (IpEndpoint endpoint; Succeeded(ParseEndpoint(text, endpoint)))
        return endpoint.address;
    return std::nullopt;
}

void FormatIpv4(std::uint32_t address, text::FixedText65& out) noexcept {
    for (int shift = 24; shift >= 0; shift -= 8) {
        text::AppendNumber(out, (address >> shift) & 0xff);
        out.append(shift != 0 ? "." : "");
    }
}

/// Mapped, translated, compatible and ISATAP addresses end in dotted form.
bool EmbedsIpv4(uint128_t address) noexcept {
    const uint128_t prefix = address >> 32;
    return prefix == 0xffff || prefix == 0xffff0000 || (prefix == 0 && address > 0xffff) || (prefix & 0xffff) == 0x5efe;
}

/// The first run of two or more zero groups is compressed, whether or not it is the longest.
void FormatIpv6(uint128_t address, text::FixedText65& out) noexcept {
    const auto group = [address](int index) {
        // Group 0 is the leftmost: it is shifted down by 112 bits, and group 7 by none.
        return static_cast<std::uint16_t>(address >> (kGroupBits * (kGroups - 1 - index)));
    };
    const int hexGroups = EmbedsIpv4(address) ? kGroups - 2 : kGroups;
    bool compressed = false;
    string_view_t separator;
    for (int index = 0; index < hexGroups;) {
        if (!compressed && index + 1 < hexGroups && group(index) == 0 && group(index + 1) == 0) {
            while (index < hexGroups && group(index) == 0)
                ++index;
            out.append("::");
            // The "::" already separates what follows. The groups 1, 0, 0, 2, 0, 0, 0, 3 come out
            // as "1::2:0:0:0:3".
            separator = {};
            compressed = true;
        } else {
            // Empty before the first group and ":" before later ones, until a "::" clears it
            // again.
            out.append(std::exchange(separator, ":"));
            text::AppendNumber(out, group(index++), {.base = 16});
        }
    }
    if (hexGroups != kGroups) {
        out.append(separator);
        FormatIpv4(static_cast<std::uint32_t>(address), out);
    }
}

}  // namespace

template <class Char>
bool ParseIpv4AddressText(View<Char>& cursor, std::uint32_t& address) noexcept {
    address = 0;
    for (int index = 0; index < 4; ++index) {
        std::uint8_t octet = 0;
        if ((index != 0 && !Skip(cursor, '.')) || !ParseOctet(cursor, octet))
            return false;
        address = (address << 8) | octet;
    }
    return true;
}

template <class Char>
bool ParseIpv6AddressText(View<Char>& cursor, uint128_t& address) noexcept {
    GroupRun head;
    if (!ParseGroupRun(cursor, head))
        return false;
    // Eight groups leave nothing for a "::" to stand for, so another colon is an error.
    if (head.count == kGroups) {
        address = head.value;
        return !cursor.starts_with(':');
    }

    GroupRun tail;
    // Dotted form may only come last, and the "::" must replace at least one group, so both sides
    // together have seven at most.
    if (head.endsInIpv4 || !Skip(cursor, ':') || !Skip(cursor, ':') || !ParseGroupRun(cursor, tail) ||
        head.count + tail.count >= kGroups)
        return false;
    // An empty head would mean a shift by all 128 bits, which is undefined. "1::2" gives 1 shifted
    // by 112 bits, joined with 2.
    address = (head.count == 0 ? 0 : head.value << (kGroupBits * (kGroups - head.count))) | tail.value;
    return !cursor.starts_with(':');
}

// The template bodies are visible only here, so other sources link against these instantiations.
template bool ParseIpv4AddressText(string_view_t&, std::uint32_t&) noexcept;
template bool ParseIpv4AddressText(wstring_view_t&, std::uint32_t&) noexcept;
template bool ParseIpv6AddressText(string_view_t&, uint128_t&) noexcept;
template bool ParseIpv6AddressText(wstring_view_t&, uint128_t&) noexcept;

result_t ParseIpEndpointText(string_view_t text, IpEndpoint& endpoint) noexcept {
    return ParseEndpoint(text, endpoint);
}

result_t ParseIpEndpointText(wstring_view_t text, IpEndpoint& endpoint) noexcept {
    return ParseEndpoint(text, endpoint);
}

std::optional<IpAddress> ParseIpAddress(string_view_t text) noexcept {
    return ParseAddress(text);
}

std::optional<IpAddress> ParseIpAddress(wstring_view_t text) noexcept {
    return ParseAddress(text);
}

text::FixedText65 FormatIpAddress(const IpAddress& address) noexcept {
    return FormatIpEndpoint({.address = address});
}

text::FixedText65 FormatIpEndpoint(const IpEndpoint& endpoint) noexcept {
    text::FixedText65 out;
    if (endpoint.address.IsIpv4()) {
        FormatIpv4(endpoint.address.ToIpv4(), out);
    } else if (endpoint.address.IsIpv6()) {
        // The brackets keep the colon of the port apart from those of the address, as in
        // "[::1]:80"; without a port they are not needed.
        out.append(endpoint.port != 0 ? "[" : "");
        FormatIpv6(endpoint.address.value, out);
        if (endpoint.scopeId != 0) {
            out.append("%");
            text::AppendNumber(out, endpoint.scopeId);
        }
        out.append(endpoint.port != 0 ? "]" : "");
    } else {
        return out;
    }
    if (endpoint.port != 0) {
        out.append(":");
        text::AppendNumber(out, endpoint.port);
    }
    return out;
}

trace::Stream& operator<<(trace::Stream& stream, const IpAddress& address) noexcept {
    return stream << FormatIpAddress(address).View();
}

trace::Stream& operator<<(trace::Stream& stream, const IpEndpoint& endpoint) noexcept {
    return stream << FormatIpEndpoint(endpoint).View();
}

trace::Stream& operator<<(trace::Stream& stream, std::span<const IpAddress> addresses) noexcept {
    for (const IpAddress& address : addresses)
        stream << (&address == addresses.data() ? "" : ", ") << address;
    return stream;
}

}  // namespace vek::network
