#pragma once

#include <array>
#include <compare>
#include <cstdint>

namespace vek::network {

using uint128_t = unsigned __int128;

/// The 16 bytes of an IPv6 address in network order.
using Ipv6Bytes = std::array<std::uint8_t, 16>;

enum class IpFamily : std::uint32_t { kNone = 0, kIpv4 = 4, kIpv6 = 6 };

/// An address as a number in host order: the first group of its text form is the most significant.
struct IpAddress {
    uint128_t value = 0;
    IpFamily family = IpFamily::kNone;

    static constexpr IpAddress FromIpv4(std::uint32_t address) noexcept { return {address, IpFamily::kIpv4}; }
    static constexpr IpAddress FromIpv6(uint128_t address) noexcept { return {address, IpFamily::kIpv6}; }

    static constexpr IpAddress FromIpv6(const Ipv6Bytes& bytes) noexcept {
        uint128_t address = 0;
        for (const std::uint8_t byte : bytes)
            address = (address << 8) | byte;
        return FromIpv6(address);
    }

    constexpr bool IsEmpty() const noexcept { return family == IpFamily::kNone; }
    constexpr bool IsIpv4() const noexcept { return family == IpFamily::kIpv4; }
    constexpr bool IsIpv6() const noexcept { return family == IpFamily::kIpv6; }
    constexpr std::uint32_t ToIpv4() const noexcept { return static_cast<std::uint32_t>(value); }

    constexpr Ipv6Bytes ToIpv6Bytes() const noexcept {
        Ipv6Bytes bytes{};
        for (int shift = 128; std::uint8_t & byte : bytes)
            byte = static_cast<std::uint8_t>(value >> (shift -= 8));
        return bytes;
    }

    auto operator<=>(const IpAddress&) const = default;
};

/// An address and a port. The default value is the empty endpoint.
struct IpEndpoint {
    IpAddress address;
    std::uint32_t scopeId = 0;  ///< IPv6 only.
    std::uint16_t port = 0;

    constexpr bool IsEmpty() const noexcept { return address.IsEmpty(); }

    auto operator<=>(const IpEndpoint&) const = default;
};

}  // namespace vek::network
