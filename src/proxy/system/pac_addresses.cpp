#include "proxy/system/pac_addresses.h"

#include <algorithm>

#include "proxy/split.h"
#include "proxy/system/local_networks.h"
#include "vek/network/address_text.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"

namespace wirehub::proxy {
namespace {

using vek::network::IpAddress;
using vek::network::IpFamily;
using vek::network::uint128_t;

/// IPv6 first, then by value.
constexpr auto kListOrder = [](const IpAddress& address) { return std::pair(!address.IsIpv6(), address.value); };

vek::string_t Join(std::span<const IpAddress> addresses) {
    vek::string_t text;
    for (const IpAddress& address : addresses)
        text.append(text.empty() ? "" : ";").append(vek::network::FormatIpAddress(address).View());
    return text;
}

}  // namespace

std::optional<IpAddress> ParseAddressLiteral(vek::string_view_t text) noexcept {
    vek::string_view_t cursor = text;
    if (std::uint32_t ipv4 = 0; vek::network::ParseIpv4AddressText(cursor, ipv4) && cursor.empty())
        return IpAddress::FromIpv4(ipv4);
    cursor = text;
    if (uint128_t ipv6 = 0; vek::network::ParseIpv6AddressText(cursor, ipv6) && cursor.empty())
        return IpAddress::FromIpv6(ipv6);
    return std::nullopt;
}

vek::string_t FormatAddressList(std::span<const IpAddress> addresses) {
    std::vector<IpAddress> listed;
    for (const IpFamily family : {IpFamily::kIpv6, IpFamily::kIpv4}) {
        for (const IpAddress& address : addresses) {
            if (address.family == family && std::ranges::find(listed, address) == listed.end())
                listed.push_back(address);
        }
    }
    return Join(listed);
}

bool IsInPrefix(vek::string_view_t address, vek::string_view_t prefix) noexcept {
    const std::size_t slash = prefix.rfind('/');
    if (slash == prefix.npos)
        return false;
    const auto host = ParseAddressLiteral(address);
    const auto base = ParseAddressLiteral(prefix.substr(0, slash));
    const auto bits = vek::text::ParseUInt32(prefix.substr(slash + 1));
    if (!host || !base || !bits)
        return false;
    const auto network = Network::Of(*base, bits.value);
    return network && network->Contains(*host);
}

vek::string_t SortAddressList(vek::string_view_t list) {
    std::vector<IpAddress> addresses;
    for (const vek::string_view_t entry : Split(list, ";")) {
        const vek::string_view_t address = vek::text::Trim(entry);
        if (address.empty())
            continue;
        const auto parsed = ParseAddressLiteral(address);
        if (!parsed)
            return {};
        addresses.push_back(*parsed);
    }
    std::ranges::stable_sort(addresses, {}, kListOrder);
    return Join(addresses);
}

}  // namespace wirehub::proxy
