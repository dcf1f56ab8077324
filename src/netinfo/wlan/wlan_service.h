#pragma once

#include <wirehub/wlan_info.h>

#include <functional>
#include <memory>

#include "platform/os_error.h"

namespace wirehub::netinfo {

struct WlanInterface {
    vek::Guid id;
    std::string description;
    WlanInterfaceState state = WlanInterfaceState::kUnknown;
};

/// What makes a group of access points one network.
struct NetworkIdentity {
    WlanSsid ssid;
    WlanBssType bssType = WlanBssType::kInfrastructure;
    bool secured = false;

    bool operator==(const NetworkIdentity&) const = default;
};

struct AvailableNetwork {
    NetworkIdentity identity;
    bool connected = false;
    WlanAuthentication authentication = WlanAuthentication::kOpen;
    WlanCipher cipher = WlanCipher::kNone;
    std::uint32_t signalQuality = 0;
    std::uint32_t bssidCount = 0;
    std::string profileName;
};

/// An access point as the last scan saw it.
struct BssEntry {
    NetworkIdentity network;
    WlanMacAddress bssid{};
    WlanPhyType phyType = WlanPhyType::kUnknown;
    std::uint32_t centerFrequency = 0;  ///< In kHz.
    std::int32_t rssi = 0;
    std::uint32_t linkQuality = 0;
    std::vector<std::uint8_t> rates;  ///< Coded as in the elements.
    std::vector<std::uint8_t> elements;
};

struct WlanConnection {
    AvailableNetwork network;
    WlanMacAddress bssid{};
    std::uint32_t rxRate = 0;  ///< In kb/s.
    std::uint32_t txRate = 0;
};

struct WlanNotification {
    /// The source in the upper half, and the source's code in the lower.
    enum class Kind : std::uint32_t {
        kScanComplete = 8 << 16 | 7,
        kScanFailed = 8 << 16 | 8,
        kConnectionComplete = 8 << 16 | 10,
        kInterfaceArrival = 8 << 16 | 13,
        kInterfaceRemoval = 8 << 16 | 14,
        kDisconnected = 8 << 16 | 21,
        kRoamingEnd = 16 << 16 | 6,
    };

    Kind kind;
    vek::Guid interfaceId;
    WlanSsid ssid;
    std::uint32_t reasonCode = 0;  ///< 0 for a success.
    std::uint32_t dataSize = 0;
};

/// The system's Wi-Fi service. After Open, its queries are called from any thread, also from inside a notification.
class WlanService {
public:
    using OsError = platform::OsError;
    using Listener = std::function<void(const WlanNotification&)>;

    /// Waits for a notification that is under way.
    virtual ~WlanService() = default;

    /// kNotSupported on a system without Wi-Fi.
    virtual OsError Open() = 0;

    /// `listener` is called on a thread of the service until the service is destroyed. It must not throw.
    virtual OsError RegisterNotification(Listener listener) = 0;

    virtual OsError EnumInterfaces(std::vector<WlanInterface>& interfaces) = 0;
    virtual OsError GetPhyTypes(const vek::Guid& interfaceId, std::vector<WlanPhyType>& types) = 0;
    virtual OsError GetAvailableNetworks(const vek::Guid& interfaceId, std::vector<AvailableNetwork>& networks) = 0;
    virtual OsError GetBssList(const vek::Guid& interfaceId, std::vector<BssEntry>& entries) = 0;

    /// kNotFound when the interface is not connected.
    virtual OsError GetCurrentConnection(const vek::Guid& interfaceId, WlanConnection& connection) = 0;

    /// Starts a scan and does not wait for it.
    virtual OsError Scan(const vek::Guid& interfaceId) = 0;
};

/// The service of the kernel's nl80211.
std::unique_ptr<WlanService> MakeSystemWlanService();

}  // namespace wirehub::netinfo
