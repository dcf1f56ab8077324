#pragma once

#include <vek/containers.h>
#include <vek/guid.h>
#include <wirehub/event_subscription.h>

#include <algorithm>
#include <array>
#include <optional>

namespace wirehub {

/// The provider, for the host's own process and for one behind its remoting channel. It offers IWlanInfoProvider,
/// IWlanAccessPointsProvider, IWlanAdaptersInfo and IWlanInfoProviderEx, and needs IWlanEvents in the locator.
/// It is called from any thread. On a machine without Wi-Fi every list is empty.
inline constexpr vek::clsid_t kWlanInfoProviderClassId = 0xe9117943;
inline constexpr vek::clsid_t kRemoteWlanInfoProviderClassId = 0xfe1bbce7;

/// Offers the provider's interfaces and forwards to the IWlanInfoProviderEx that the locator holds under one of the
/// two class ids above. When a remote provider is lost, it asks the locator for another and repeats the call.
inline constexpr vek::clsid_t kWlanInfoProviderProxyClassId = 0xea9df730;

/// The feature flag whose value "True", exactly, keeps the proxy from doing so.
inline constexpr vek::string_view_t kWlanRecoveryDisabledFlag = "WlanInfo.IsAiZmtHostLostFixDisabled";

/// Offers IWlanEvents, which the host puts into its locator, and hands each event on to those who subscribe through
/// IWlanEventsSubscription.
inline constexpr vek::clsid_t kWlanEventsDispatcherClassId = 0xcd1cbbd3;

/// Offers IWiFiBeaconParser.
inline constexpr vek::clsid_t kWiFiBeaconParserClassId = 0xbceb4377;

/// A set of bits.
using WlanConnectionStatus = std::uint32_t;
inline constexpr WlanConnectionStatus kWlanDisconnected = 0x1;
inline constexpr WlanConnectionStatus kWlanConnected = 0x2;
inline constexpr WlanConnectionStatus kWlanRoamingFlag = 0x10000;

enum class WlanAuthentication : std::int32_t {
    kUnknown = -1,
    kOpen = 0,
    kSharedKey = 1,
    kWpa = 2,
    kWpaPsk = 3,
    kRsna = 4,
    kRsnaPsk = 5,
    kOther = 6,
    kWpa3 = 7,
    kWpa3Sae = 8,
};

enum class WlanCipher : std::int32_t { kUnknown = -1, kNone = 0, kWep40, kTkip, kCcmp, kWep104, kWep, kOther };
enum class WlanBssType : std::uint32_t { kOther = 0, kInfrastructure, kIndependent, kAny };
enum class WlanPhyType : std::uint32_t { kUnknown = 0, kOfdm, kHrDsss, kErp, kHt, kVht, kDmg, kHe, kEht };
enum class WlanBand : std::uint32_t { k2400MHz = 1, k5GHz, k6GHz, k60GHz };
enum class WlanChannelWidth : std::uint8_t { k20MHz = 0, k40MHz, k80MHz, k160MHz, k80Plus80MHz };

/// The aids to roaming: BSS transition, neighbour reports and fast transition.
enum class WlanStandard : std::uint8_t { kIeee80211v = 0, kIeee80211k, kIeee80211r };

enum class WlanInterfaceState : std::uint32_t {
    kUnknown = 0,
    kNotReady,
    kConnected,
    kAdHocNetworkFormed,
    kDisconnecting,
    kDisconnected,
    kAssociating,
    kDiscovering,
    kAuthenticating,
};

/// Up to `Capacity` bytes of any value.
template <std::size_t Capacity>
struct WlanIdentifier {
    std::uint32_t length = 0;
    std::array<std::uint8_t, Capacity> bytes{};

    /// Takes as much of `source` as fits.
    static WlanIdentifier From(vek::bytes_view_t source) noexcept {
        WlanIdentifier identifier{static_cast<std::uint32_t>(std::min(source.size(), Capacity))};
        std::copy_n(source.begin(), identifier.length, identifier.bytes.begin());
        return identifier;
    }

    vek::bytes_view_t View() const noexcept { return {bytes.data(), std::min<std::size_t>(length, Capacity)}; }
    bool operator==(const WlanIdentifier& other) const noexcept { return std::ranges::equal(View(), other.View()); }
};

using WlanSsid = WlanIdentifier<32>;
using WlanBssid = WlanIdentifier<6>;
using WlanMacAddress = std::array<std::uint8_t, 6>;

/// A network, or one access point of it.
struct WlanNetworkInfo {
    WlanConnectionStatus connectionStatus = kWlanDisconnected;
    WlanSsid ssid;
    WlanBssid bssid;  ///< Empty when it is not known.
    WlanAuthentication authentication = WlanAuthentication::kUnknown;
    WlanCipher cipher = WlanCipher::kUnknown;
    vek::Guid adapterId;
    std::uint32_t signalQuality = 0;  ///< 0 to 100.
    WlanBssType bssType = WlanBssType::kOther;
    vek::string_t profileName;  ///< Of a connected network only.
};

/// An access point and its radio.
struct WlanAccessPointInfo {
    std::uint32_t connected = 0;
    vek::string_t ssid;
    WlanMacAddress bssid{};
    WlanAuthentication authentication = WlanAuthentication::kUnknown;
    WlanPhyType phyType = WlanPhyType::kUnknown;
    std::uint32_t centerFrequency = 0;  ///< In kHz.
    std::int32_t rssi = 0;              ///< In dBm.
    std::uint32_t linkQuality = 0;      ///< 0 to 100.
    std::optional<std::uint8_t> currentChannel;
    std::optional<std::uint8_t> primaryChannel;
    WlanChannelWidth channelWidth = WlanChannelWidth::k20MHz;
    double basicRate = 0;      ///< In Mb/s.
    double maxRate = 0;        ///< In Mb/s.
    std::uint32_t rxRate = 0;  ///< In kb/s, of the connected access point only.
    std::uint32_t txRate = 0;
    vek::vector_t<WlanStandard> standards;
    std::optional<std::uint8_t> streams;
    bool htOperationFlagA = false;  ///< Bit 0x40 of byte 5 of the HT Operation element.
    bool htOperationFlagB = false;  ///< Bit 0x01 of its byte 4.
};

struct WlanAccessPointWithElements {
    WlanAccessPointInfo info;
    std::optional<vek::bytes_t> elements;  ///< The information elements as they were received.
};

struct WlanAdapterInfo {
    vek::Guid id;
    vek::string_t description;
    WlanInterfaceState state = WlanInterfaceState::kUnknown;
    vek::vector_t<WlanBand> bands;  ///< In ascending order.
};

struct IWlanInfoProvider : vek::Interface<0x36ee6fad> {
    /// Appends the visible networks whose status has a bit of `statusMask`, one for each SSID.
    virtual vek::result_t GetAvailableNetworks(WlanConnectionStatus statusMask,
                                               vek::vector_t<WlanNetworkInfo>& networks) = 0;
};

struct IWlanAccessPointsProvider : vek::Interface<0xf23b23ba> {
    /// Appends the visible access points, one for each BSSID.
    virtual vek::result_t GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>& accessPoints) = 0;
};

/// Each operation clears its list first.
struct IWlanAdaptersInfo : vek::Interface<0x425c9033> {
    virtual vek::result_t GetAdapters(vek::vector_t<WlanAdapterInfo>& adapters) = 0;

    /// Gives the access points seen in the last 1000 seconds, and starts a scan whose results the next call has.
    virtual vek::result_t GetAccessPointsAvailableForAdapter(const vek::Guid& adapterId,
                                                             vek::vector_t<WlanAccessPointInfo>& accessPoints) = 0;
    virtual vek::result_t GetAccessPointsWithElements(const vek::Guid& adapterId,
                                                      vek::vector_t<WlanAccessPointWithElements>& accessPoints) = 0;
};

/// The interface by which the proxy finds its provider.
struct IWlanInfoProviderEx : vek::Interface<0x4e9dcaea> {
    /// The provider answers kNotImplemented.
    virtual vek::result_t Reserved() = 0;
};

/// Called on a thread of the provider when an adapter has connected, disconnected or roamed. The result is ignored.
struct IWlanEvents : vek::Interface<0x685437f9> {
    virtual vek::result_t OnWlanConnectionChanged(const WlanNetworkInfo& network) = 0;
};

/// Unsubscribe gives kFalse when the subscriber is being called; it is then released as that call ends.
struct IWlanEventsSubscription : IEventSubscription<0x34c630bf, IWlanEvents> {};

/// Called from any thread.
struct IWiFiBeaconParser : vek::Interface<0x71845ebf> {
    /// Fills the radio properties of `info` from a beacon or probe response or, without a header, from its information
    /// elements alone. An SSID or basic rate that `info` already has is kept. Gives kInvalidArgument for a frame that
    /// ends before its elements, kNotSupported for another protocol version and, when the SSID is needed, kNotFound
    /// if it is missing and kNumericalTypeOverflow if it is cut off.
    virtual vek::result_t ParseBeaconFrame(vek::bytes_view_t frame, bool hasHeader, WlanAccessPointInfo& info) = 0;
};

}  // namespace wirehub
