#pragma once

#include <vek/cancellation.h>
#include <vek/guid.h>

#include <memory>

namespace wirehub::netinfo {

/// How far each address family reaches on a network: a set of bits.
using Connectivity = std::uint32_t;
inline constexpr Connectivity kIpv4NoTraffic = 0x1;
inline constexpr Connectivity kIpv6NoTraffic = 0x2;
inline constexpr Connectivity kIpv4Subnet = 0x10;
inline constexpr Connectivity kIpv4LocalNetwork = 0x20;
inline constexpr Connectivity kIpv4Internet = 0x40;
inline constexpr Connectivity kIpv6Subnet = 0x100;
inline constexpr Connectivity kIpv6LocalNetwork = 0x200;
inline constexpr Connectivity kIpv6Internet = 0x400;

enum class SystemCategory : std::uint32_t { kPublic = 0, kPrivate = 1, kDomainAuthenticated = 2 };

struct ConnectedNetwork {
    vek::Guid id;
    vek::Guid adapterId;
    std::string name;
    Connectivity connectivity = 0;
    SystemCategory category = SystemCategory::kPublic;
};

using ConnectedNetworks = std::vector<ConnectedNetwork>;

/// The system's knowledge of the networks that the machine is connected to. Its operations throw when they fail.
class NetworkList {
public:
    /// Hears of changes for as long as it lives.
    class Subscription {
    public:
        virtual ~Subscription() = default;

        /// Returns true when the list may have changed and false once a stop is requested.
        virtual bool Wait(const vek::CancellationToken& stop) = 0;
    };

    virtual ~NetworkList() = default;

    /// Called from any thread.
    virtual ConnectedNetworks GetNetworks() = 0;
    virtual std::unique_ptr<Subscription> Subscribe() = 0;
};

/// The list in which each working interface with an address is a network, and a default route leads to the Internet.
std::unique_ptr<NetworkList> MakeSystemNetworkList();

}  // namespace wirehub::netinfo
