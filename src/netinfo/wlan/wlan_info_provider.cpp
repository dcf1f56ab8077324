/*
 * Answers queries about wireless networks, access points and adapters, and passes changes of
 * connection on to m_events. The queries go through EnsureInitialized, which opens the service on
 * first need and tries again on later calls if that failed. Networks are gathered over all
 * interfaces and merged by SSID or BSSID, whereas the access points of one adapter go through a
 * cache that bridges gaps between scans. Notifications arrive through the callback registered at
 * start-up. One mutex guards the start-up and another the caches.
 */
#include "netinfo/wlan/wlan_info_provider.h"

#include "netinfo/trace_forms.h"
#include "netinfo/wlan/beacon_parser.h"
#include "netinfo/wlan/channels.h"
#include "netinfo/wlan/information_elements.h"
#include "netlink/network_interface.h"
#include "vek/error/guard.h"

namespace wirehub::netinfo {
namespace {

using platform::OsError;
using Kind = WlanNotification::Kind;

/// The bytes compare as signed, so that those of 0x80 and above come first.
bool SsidLess(const WlanSsid& left, const WlanSsid& right) noexcept {
    const auto asSigned = [](std::uint8_t byte) { return static_cast<std::int8_t>(byte); };
    return std::ranges::lexicographical_compare(left.View(), right.View(), {}, asSigned, asSigned);
}

const char* CodeName(Kind kind) noexcept {
    // clang-format off
    switch (kind) {
    case Kind::kScanComplete: return "wlan_notification_acm_scan_complete";
    case Kind::kScanFailed: return "wlan_notification_acm_scan_fail";
    case Kind::kConnectionComplete: return "wlan_notification_acm_connection_complete";
    case Kind::kInterfaceArrival: return "wlan_notification_acm_interface_arrival";
    case Kind::kInterfaceRemoval: return "wlan_notification_acm_interface_removal";
    case Kind::kDisconnected: return "wlan_notification_acm_disconnected";
    // A code is named without regard to its source.
    case Kind::kRoamingEnd: return "wlan_notification_acm_power_setting_change";
    default: return "";
    }
    // clang-format on
}

void AddConnection(WlanAccessPointInfo& info, const WlanConnection& connection) {
    info.connected = 1;
    info.rxRate = connection.rxRate;
    info.txRate = connection.txRate;
    // A hidden access point may have no SSID of its own in the list, but the connection knows it.
    if (info.ssid.empty())
        info.ssid = vek::AsText(connection.network.identity.ssid.View());
}

// Compares the SSIDs as text and takes the first network that matches. An access point whose SSID
// is not among the networks gets kUnknown.
WlanAuthentication AuthenticationOf(vek::string_view_t ssid, const std::vector<AvailableNetwork>& networks) noexcept {
    const auto found = std::ranges::find(
        networks, ssid, [](const AvailableNetwork& network) { return vek::AsText(network.identity.ssid.View()); });
    return found == networks.end() ? WlanAuthentication::kUnknown : found->authentication;
}

}  // namespace

WlanInfoProvider::WlanInfoProvider(vek::IServiceLocator* locator, std::unique_ptr<WlanService> service)
    : m_host(locator),
      m_events(vek::objclient::GetInterface<IWlanEvents>(locator)),
      m_parser(vek::MakeObject<WiFiBeaconParser>(m_tracer)),
      m_service(std::move(service)) {
    VEK_TRACE_DEBUG(m_tracer) << "WlanInfoProvider " << this;
}

WlanInfoProvider::~WlanInfoProvider() {
    // First of all, as a notification may be using the other members.
    m_service.reset();
}

// Succeeds even when the service can't be opened, since later queries try again.
vek::result_t WlanInfoProvider::Init() {
    EnsureInitialized();
    return vek::kOk;
}

vek::result_t WlanInfoProvider::GetAvailableNetworks(WlanConnectionStatus statusMask,
                                                     vek::vector_t<WlanNetworkInfo>& networks) {
    return vek::Guard(m_tracer, [&] {
        // Without the service the call succeeds and adds nothing.
        if (!EnsureInitialized())
            return vek::kOk;
        VEK_TRACE_DEBUG(m_tracer) << "-> GetAvailableNetworks " << statusMask;
        // Collected apart from the caller's list, so that a walk that fails halfway adds nothing
        // to it. What is found is appended, and earlier contents stay.
        NetworkList found;
        if (const vek::result_t result = WalkInterfaces(&WlanInfoProvider::CollectNetworks, found); vek::Failed(result))
            return result;
        // Has to wait until the duplicates are merged. If a network is connected on one adapter
        // and merely visible on another, filtering earlier for disconnected ones would report it
        // as disconnected.
        std::erase_if(found, [&](const WlanNetworkInfo& network) { return !(network.connectionStatus & statusMask); });
        networks.insert(networks.end(), found.begin(), found.end());
        VEK_TRACE_DEBUG(m_tracer) << "GetAvailableNetworks result: " << found;
        return vek::kOk;
    });
}

vek::result_t WlanInfoProvider::GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>& accessPoints) {
    return vek::Guard(m_tracer, [&] {
        if (!EnsureInitialized())
            return vek::kOk;
        VEK_TRACE_DEBUG(m_tracer) << "-> GetAvailableAccessPoints";
        // As in GetAvailableNetworks, the caller's list is extended only after the whole walk has
        // succeeded.
        NetworkList found;
        if (const vek::result_t result = WalkInterfaces(&WlanInfoProvider::CollectAccessPoints, found);
            vek::Failed(result))
            return result;
        if (found.empty())
            VEK_TRACE_INFO(m_tracer) << "No available access points were found";
        accessPoints.insert(accessPoints.end(), found.begin(), found.end());
        VEK_TRACE_DEBUG(m_tracer) << "GetAvailableAccessPoints result: " << found;
        return vek::kOk;
    });
}

vek::result_t WlanInfoProvider::GetAdapters(vek::vector_t<WlanAdapterInfo>& adapters) {
    // Unlike the two calls above, this one replaces the contents of the list, and leaves it empty
    // when the service can't be opened.
    adapters.clear();
    return vek::Guard(m_tracer, [&] {
        if (!EnsureInitialized())
            return;
        for (const WlanInterface& interface : m_queries.Interfaces())
            adapters.push_back(
                {interface.id, vek::string_t(interface.description), interface.state, m_queries.Bands(interface.id)});
    });
}

vek::result_t WlanInfoProvider::GetAccessPointsAvailableForAdapter(const vek::Guid& adapterId,
                                                                   vek::vector_t<WlanAccessPointInfo>& accessPoints) {
    accessPoints.clear();
    return vek::Guard(m_tracer, [&] {
        // The elements were needed for the parse only; callers who want them use
        // GetAccessPointsWithElements.
        for (WlanAccessPointWithElements& accessPoint : ListAccessPoints(adapterId))
            accessPoints.push_back(std::move(accessPoint.info));
    });
}

vek::result_t WlanInfoProvider::GetAccessPointsWithElements(const vek::Guid& adapterId,
                                                            vek::vector_t<WlanAccessPointWithElements>& accessPoints) {
    accessPoints.clear();
    return vek::Guard(m_tracer,
                      [&] { std::ranges::move(ListAccessPoints(adapterId), std::back_inserter(accessPoints)); });
}

// Opening and registering are remembered separately, so each is repeated until it has succeeded
// once. The result tells only whether the service is open: queries work without notifications. The
// mutex keeps two first callers from opening the service twice.
bool WlanInfoProvider::EnsureInitialized() {
    const std::scoped_lock lock(m_startUpMutex);
    if (!m_opened) {
        const OsError error = m_service->Open();
        m_opened = error == OsError::kSuccess;
        if (error == OsError::kNotSupported)
            VEK_TRACE_ERROR(m_tracer) << "WLAN API is not available";
        else if (!m_opened)
            VEK_TRACE_ERROR(m_tracer) << "Unable to open WLAN service, error=" << SystemErrorText(error);
    }
    if (m_opened && !m_registered) {
        // The callback uses this object, which is why the destructor gets rid of the service
        // before the other members. It runs without calling EnsureInitialized, whose mutex is held
        // during the registration.
        const OsError error = m_service->RegisterNotification([this](const WlanNotification& notification) {
            vek::Guard(m_tracer, [&] { OnWlanNotification(notification); });
        });
        m_registered = error == OsError::kSuccess;
        if (!m_registered) {
            VEK_TRACE_ERROR(m_tracer) << "Unable to register notification callback, error=" << SystemErrorText(error)
                                      << (error == OsError::kAccessDenied ? "; check wiFiControl device capability"
                                                                          : "");
        }
    }
    return m_opened;
}

// Runs one collector over the networks of each interface, all into the same list, so that
// duplicates across adapters meet there. The first interface that fails ends the walk.
vek::result_t WlanInfoProvider::WalkInterfaces(Collector collect, NetworkList& found) const {
    for (const WlanInterface& interface : m_queries.Interfaces()) {
        std::vector<AvailableNetwork> networks;
        if (const vek::result_t result = m_queries.Networks(interface, networks); vek::Failed(result))
            return result;
        (this->*collect)(interface.id, networks, found);
    }
    return vek::kOk;
}

void WlanInfoProvider::CollectNetworks(const vek::Guid& interfaceId, const std::vector<AvailableNetwork>& networks,
                                       NetworkList& found) const {
    for (const AvailableNetwork& network : networks) {
        const WlanSsid& ssid = network.identity.ssid;
        // A connected network is described by its connection. If that can't be had, or the network
        // is not connected, the entry is built from the scan data as disconnected and without a
        // BSSID.
        WlanNetworkInfo info = (network.connected ? m_queries.ConnectedNetwork(interfaceId, ssid) : std::nullopt)
                                   .value_or(WlanNetworkInfo{kWlanDisconnected,
                                                             ssid,
                                                             {},
                                                             network.authentication,
                                                             network.cipher,
                                                             interfaceId,
                                                             network.signalQuality});

        // The list stays sorted by SsidLess across all interfaces, which the binary search needs;
        // inserting at the place found keeps it so. An SSID that begins with 0xc3 comes before one
        // that begins with A.
        const auto place = std::ranges::lower_bound(found, ssid, SsidLess, &WlanNetworkInfo::ssid);
        if (place != found.end() && place->ssid == ssid)
            MergeDuplicate(*place, std::move(info), "SSID");
        else
            found.insert(place, std::move(info));
    }
}

void WlanInfoProvider::CollectAccessPoints(const vek::Guid& interfaceId, const std::vector<AvailableNetwork>& networks,
                                           NetworkList& found) const {
    // Read once for the interface and then matched against each of its networks.
    const std::vector<BssEntry> entries = m_queries.BssList(interfaceId);
    for (const AvailableNetwork& network : networks) {
        for (const BssEntry& entry : entries) {
            // An entry belongs to a network only if the whole identity agrees, not just the SSID.
            if (entry.network != network.identity)
                continue;
            // The status is that of the network, so all access points listed for a connected
            // network are given as connected.
            WlanNetworkInfo info{network.connected ? kWlanConnected : kWlanDisconnected,
                                 network.identity.ssid,
                                 WlanBssid::From(entry.bssid),
                                 network.authentication,
                                 network.cipher,
                                 interfaceId,
                                 entry.linkQuality};
            // Two adapters can hear the same access point. This list is kept in the order of
            // discovery, hence the linear search.
            if (const auto known = std::ranges::find(found, info.bssid, &WlanNetworkInfo::bssid); known != found.end())
                MergeDuplicate(*known, std::move(info), "access points");
            else
                found.push_back(std::move(info));
        }
    }
}

// A connected entry replaces a disconnected one; otherwise the first one found stays. Of two
// disconnected entries from two adapters, the adapter id and the signal quality of the first are
// therefore kept. The replacement does not disturb the order by SSID, as both entries have the
// same one.
void WlanInfoProvider::MergeDuplicate(WlanNetworkInfo& known, WlanNetworkInfo&& duplicate, const char* what) const {
    const bool better = known.connectionStatus == kWlanDisconnected && duplicate.connectionStatus == kWlanConnected;
    VEK_TRACE_DEBUG(m_tracer) << "Found duplicated " << what << (better ? ", updated" : ", skipped");
    if (better)
        known = std::move(duplicate);
}

// Joins three sources: the cache supplies the access points, the current connection its rates, and
// the list of networks the authentication. These additions are made to copies that the cache has
// handed out, so a connection that has ended leaves no trace in later results.
std::vector<WlanAccessPointWithElements> WlanInfoProvider::ListAccessPoints(const vek::Guid& adapterId) {
    if (!EnsureInitialized())
        return {};
    WlanConnection connection;
    const bool connected = m_service->GetCurrentConnection(adapterId, connection) == OsError::kSuccess;
    std::vector<AvailableNetwork> networks;
    // The result is not checked: if no networks are obtained, the access points are still listed,
    // with unknown authentication.
    m_queries.Networks({adapterId}, networks);

    std::vector<WlanAccessPointWithElements> accessPoints = RefreshCache(adapterId);
    for (auto& [info, elements] : accessPoints) {
        // Has to come before the authentication is looked up, since it may supply the SSID for
        // that.
        if (connected && info.bssid == connection.bssid)
            AddConnection(info, connection);
        info.authentication = AuthenticationOf(info.ssid, networks);
        // Uses the channels that the parser left in the info, so it can't be done before the
        // parse.
        CompleteCurrentChannel(m_tracer, info);
    }
    return accessPoints;
}

// Merges the present list of the adapter into its cache and returns all that the cache still
// holds. The lock covers the lookup as well, since the first call for an adapter adds its cache to
// the map.
std::vector<WlanAccessPointWithElements> WlanInfoProvider::RefreshCache(const vek::Guid& adapterId) {
    const std::scoped_lock lock(m_cacheMutex);
    AccessPointCache& cache = m_caches[adapterId];
    // One time serves both storing and listing, so what was just stored has an age of zero. An
    // access point last seen exactly 1000 seconds ago is still listed, and is dropped after that.
    const auto now = std::chrono::steady_clock::now();
    for (const BssEntry& entry : m_queries.BssList(adapterId)) {
        // An entry that can't be parsed is skipped, and an earlier good one with the same BSSID
        // remains until its lifetime ends.
        if (auto accessPoint = ReadAccessPoint(entry))
            cache.Store(std::move(*accessPoint), now);
    }
    // Asked for after the list has been read, so this call returns what earlier scans found and
    // the new scan can serve a later one.
    m_queries.Scan(adapterId);
    return cache.List(now);
}

// Fills in what the system reports before parsing, because the parser keeps a known SSID and a
// basic rate other than 0. With an empty SSID it needs the SSID element and fails without it.
std::optional<WlanAccessPointWithElements> WlanInfoProvider::ReadAccessPoint(const BssEntry& entry) const {
    WlanAccessPointInfo info{.ssid = vek::string_t(vek::AsText(entry.network.ssid.View())),
                             .bssid = entry.bssid,
                             .phyType = entry.phyType,
                             .centerFrequency = entry.centerFrequency,
                             .rssi = entry.rssi,
                             .linkQuality = entry.linkQuality};
    // The first rate is taken as the basic one and the last as the highest: 0x82 gives 1 Mb/s and
    // 0x6c gives 54. The parser replaces the maximum if it finds an HT, VHT or HE rate, and
    // otherwise can only raise it.
    if (!entry.rates.empty()) {
        info.basicRate = LegacyRateToMbps(entry.rates.front());
        info.maxRate = LegacyRateToMbps(entry.rates.back());
    }
    // The entry holds bare elements without a frame header, hence the false.
    if (const vek::result_t result = m_parser->ParseBeaconFrame(entry.elements, false, info); vek::Failed(result)) {
        VEK_TRACE_ERROR(m_tracer) << "WlanInfoProvider::GetAccessPointsAvailableForAdapter\t"
                                  << "Fail ParseBeaconFrame for WiFi AP with mac: "
                                  << netlink::PhysicalAddress{entry.bssid} << ", ssid: " << entry.network.ssid
                                  << ", result_t: " << vek::trace::ResultCodeText{result};
        return std::nullopt;
    }
    return WlanAccessPointWithElements{std::move(info), vek::ToBytes(entry.elements)};
}

void WlanInfoProvider::OnWlanNotification(const WlanNotification& notification) const {
    // The kind packs the source into the upper 16 bits and the code into the lower 16.
    const auto source = static_cast<std::uint32_t>(notification.kind) >> 16;
    const auto code = static_cast<std::uint16_t>(notification.kind);
    VEK_TRACE_DEBUG(m_tracer) << "WLAN_NOTIFICATION_DATA: source:" << source << ", code:" << code << ' '
                              << CodeName(notification.kind) << ", iface:" << Braced(notification.interfaceId)
                              << ", size:" << notification.dataSize;
    VEK_TRACE_INFO(m_tracer) << "OnWlanNotification NotificationSource " << source << " NotificationCode " << code
                             << " InterfaceGuid " << Braced(notification.interfaceId);

    // Kinds other than these two and kDisconnected are traced and go no further.
    if (notification.kind == Kind::kConnectionComplete || notification.kind == Kind::kRoamingEnd) {
        ReportConnection(notification, notification.kind == Kind::kRoamingEnd);
    } else if (notification.kind == Kind::kDisconnected) {
        // Only the SSID and the adapter come from the notification; the remaining fields, the
        // status among them, keep their defaults.
        const WlanNetworkInfo network{.ssid = notification.ssid, .adapterId = notification.interfaceId};
        VEK_TRACE_INFO(m_tracer) << "<- OnWlanNotification: WLAN disconnected " << network;
        m_events->OnWlanConnectionChanged(network);
    }
}

// Raises the event only when the attempt succeeded and the connected network can still be queried.
// If it is gone by then, the trace says failed with reason 0 and no event follows.
void WlanInfoProvider::ReportConnection(const WlanNotification& notification, bool roaming) const {
    auto network = notification.reasonCode == 0
                       ? m_queries.ConnectedNetwork(notification.interfaceId, notification.ssid)
                       : std::nullopt;
    if (!network) {
        VEK_TRACE_DEBUG(m_tracer) << "WLAN " << (roaming ? "roaming" : "connection") << " failed "
                                  << notification.reasonCode;
        return;
    }
    // Added to the status rather than put in its place, so the bits from the query remain.
    if (roaming)
        network->connectionStatus |= kWlanRoamingFlag;
    VEK_TRACE_INFO(m_tracer) << "<- OnWlanNotification: WLAN " << (roaming ? "roaming " : "") << "connected "
                             << *network;
    m_events->OnWlanConnectionChanged(*network);
}

}  // namespace wirehub::netinfo
