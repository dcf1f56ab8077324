#include "proxy/system/name_lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "platform/descriptor.h"
#include "platform/system_lookup.h"
#include "platform/unique_handle.h"
#include "proxy/system/local_networks.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"
#include "vek/sync/event.h"

namespace wirehub::proxy {

using vek::network::IpAddress;

IpAddress ToIpAddress(const sockaddr* address) noexcept {
    if (address && address->sa_family == AF_INET)
        return IpAddress::FromIpv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
    if (address && address->sa_family == AF_INET6)
        return IpAddress::FromIpv6(
            std::bit_cast<vek::network::Ipv6Bytes>(reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr));
    return {};
}

vek::string_view_t StripBrackets(vek::string_view_t host) noexcept {
    return host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host;
}

std::vector<IpAddress> LookUpHost(vek::string_view_t host) {
    const std::string name(StripBrackets(host));
    const addrinfo hints{.ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM, .ai_protocol = IPPROTO_TCP};
    addrinfo* first = nullptr;
    if (name.find('\0') != name.npos || ::getaddrinfo(name.c_str(), nullptr, &hints, &first) != 0)
        return {};
    const platform::UniqueHandle<addrinfo, ::freeaddrinfo> list(first);
    std::vector<IpAddress> addresses;
    for (const addrinfo* entry = first; entry; entry = entry->ai_next)
        addresses.push_back(ToIpAddress(entry->ai_addr));
    return addresses;
}

std::optional<std::vector<IpAddress>> LookUpHost(vek::string_view_t host, const vek::CancellationToken& token,
                                                 std::uint32_t timeoutMs) {
    struct Lookup {
        vek::Event ended;
        std::vector<IpAddress> addresses;
        vek::result_t failure = vek::kOk;
    };
    const vek::string_view_t name = StripBrackets(host);
    if (name.find('\0') != name.npos)
        return std::vector<IpAddress>();
    const auto lookup = std::make_shared<Lookup>();
    platform::LookUpSystemAddresses(name, [lookup](const platform::SystemAnswer& answer) noexcept {
        try {
            lookup->failure = answer.failure;
            lookup->addresses = answer.addresses;
        } catch (const std::bad_alloc&) {
            lookup->failure = vek::kOutOfMemory;
        }
        lookup->ended.Set();
    });
    const vek::CancellationCallback giveUp(token, [&ended = lookup->ended] { ended.Set(); });
    // The token is cancelled before it wakes the wait: when it is not, the answer is complete.
    if (lookup->ended.Wait(timeoutMs) != vek::kOk || token.IsCancellationRequested())
        return std::nullopt;
    VEK_CHECK_RESULT(lookup->failure, "The lookup of a host failed");
    return std::move(lookup->addresses);
}

std::vector<std::string> ReadSearchDomains() {
    struct __res_state resolver {};
    if (::res_ninit(&resolver) != 0)
        return {};
    const vek::ScopeExit close([&] { ::res_nclose(&resolver); });
    std::vector<std::string> domains;
    for (char** domain = resolver.dnsrch; *domain; ++domain)
        domains.emplace_back(*domain);
    return domains;
}

namespace {

constexpr Network kLoopback{IpAddress::FromIpv4(INADDR_LOOPBACK), IN_CLASSA_NET};

}  // namespace

IpAddress FindOwnAddress() {
    // Connecting a datagram socket sends nothing; it only chooses the route.
    constexpr std::uint32_t kSomewhereElse = 0xc6336401;  // 198.51.100.1
    constexpr std::uint16_t kDiscardPort = 9;
    sockaddr_in endpoint{.sin_family = AF_INET, .sin_port = htons(kDiscardPort), .sin_addr = {htonl(kSomewhereElse)}};
    auto* const address = reinterpret_cast<sockaddr*>(&endpoint);
    socklen_t size = sizeof(endpoint);
    const platform::Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket && ::connect(socket.Get(), address, size) == 0 && ::getsockname(socket.Get(), address, &size) == 0)
        return ToIpAddress(address);

    LocalNetworks networks;
    ReadAddressTable(networks);
    for (const LocalNetwork& local : networks) {
        if (!kLoopback.Contains(local.network.address))
            return local.network.address;
    }
    return kLoopback.address;
}

std::vector<IpAddress> FindOwnAddresses() {
    using vek::network::uint128_t;
    constexpr Network kLinkLocal[] = {
        {IpAddress::FromIpv4(0xa9fe0000), 0xffff0000},                          // 169.254.0.0/16
        {IpAddress::FromIpv6(uint128_t{0xfe80} << 112), ~uint128_t{0} << 118},  // fe80::/10
    };
    constexpr Network kLoopbacks[] = {kLoopback, {IpAddress::FromIpv6(1), ~uint128_t{0}}};
    const auto isIn = [](std::span<const Network> ranges, const IpAddress& address) {
        return std::ranges::any_of(ranges, [&](const Network& range) { return range.Contains(address); });
    };
    LocalNetworks networks;
    if (ReadAdapterPrefixes(networks) != platform::OsError::kSuccess)
        ReadAddressTable(networks);
    // Link-local addresses mean nothing to another host, and the loopback ones nothing beyond this one: each kind is
    // answered only when the machine has no better one, as myIpAddress answers the loopback address.
    enum Reach : std::size_t { kOtherHosts, kThisLink, kThisHost, kReaches };
    std::array<std::vector<IpAddress>, kReaches> byReach;
    for (const LocalNetwork& local : networks) {
        const IpAddress& address = local.network.address;
        const Reach reach = isIn(kLoopbacks, address) ? kThisHost : isIn(kLinkLocal, address) ? kThisLink : kOtherHosts;
        byReach[reach].push_back(address);
    }
    for (std::vector<IpAddress>& addresses : byReach) {
        if (!addresses.empty())
            return std::move(addresses);
    }
    return {};
}

}  // namespace wirehub::proxy
