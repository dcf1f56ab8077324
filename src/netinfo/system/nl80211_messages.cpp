/*
 * Decodes the kernel's nl80211 messages into the values of the Wi-Fi service. Each decoder steps
 * over the generic netlink header, reads the attributes it needs and puts a default in place of
 * most missing ones; without an attribute that identifies the interface or access point it gives
 * nothing. Scan results come out one per access point, and GroupIntoNetworks then folds them into
 * networks. EventDecoder alone keeps state between messages: what it last knew of each interface,
 * so that a notification can name a network that has just been left.
 */
#include "netinfo/system/nl80211_messages.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>

#include "netinfo/system/derived_ids.h"
#include "netinfo/wlan/information_elements.h"
#include "netinfo/wlan/security_elements.h"

namespace wirehub::netinfo::nl80211 {
namespace {

using netlink::Attributes;
using Kind = WlanNotification::Kind;

// The capability field of a beacon.
constexpr std::uint16_t kIndependentBss = 0x02;
constexpr std::uint16_t kPrivacy = 0x10;

constexpr std::uint32_t kLowest5GHzFrequency = 4900;
constexpr std::uint32_t kLowest60GHzFrequency = 57000;
constexpr std::uint32_t kKilohertzPerMegahertz = 1000;
constexpr std::uint32_t kKilobitsPerRateUnit = 100;
constexpr std::uint32_t kUnspecifiedFailure = 1;

// Quality runs evenly from 0 at -100 dBm to 100 at -50 dBm.
constexpr std::int32_t kWeakestSignal = -100;
constexpr std::int32_t kQualityPerDecibel = 2;
constexpr std::int32_t kBestQuality = 100;
constexpr std::int32_t kMillibelsPerDecibel = 100;

// Tests from the newest standard to the oldest, since a newer access point also sends the elements
// of older ones: with both HE and HT capabilities the answer must be kHe. Frequency settles what
// the elements leave open, so a plain network at 5180 MHz is kOfdm, while at 2412 MHz the ERP
// element tells kErp from kHrDsss. An unknown frequency comes in as 0 and is treated like the
// latter.
WlanPhyType PhyTypeOf(const InformationElements& elements, std::uint32_t megahertz) noexcept {
    if (megahertz >= kLowest60GHzFrequency)
        return WlanPhyType::kDmg;
    if (elements.Find(ElementId::kExtension, kEhtCapabilities))
        return WlanPhyType::kEht;
    if (elements.Find(ElementId::kExtension, kHeCapabilities))
        return WlanPhyType::kHe;
    if (elements.Find(ElementId::kVhtCapabilities))
        return WlanPhyType::kVht;
    if (elements.Find(ElementId::kHtCapabilities))
        return WlanPhyType::kHt;
    if (megahertz >= kLowest5GHzFrequency)
        return WlanPhyType::kOfdm;
    return elements.Find(ElementId::kErp) ? WlanPhyType::kErp : WlanPhyType::kHrDsss;
}

/// A driver reports either a level or a quality.
void ReadSignal(const Attributes& bss, BssEntry& entry) noexcept {
    const std::int32_t quality = bss.Get<std::uint8_t>(NL80211_BSS_SIGNAL_UNSPEC).value_or(0);
    const auto level = bss.Get<std::int32_t>(NL80211_BSS_SIGNAL_MBM);
    // A level of -6500 mBm gives -65 dBm and a quality of (-65 + 100) * 2 = 70. A bare quality of
    // 60 gives -100 + 60 / 2 = -70 dBm. Only the quality is clamped: -30 dBm stays -30 but yields
    // 100. With neither attribute the result is -100 dBm and 0.
    entry.rssi = level ? *level / kMillibelsPerDecibel : kWeakestSignal + quality / kQualityPerDecibel;
    entry.linkQuality =
        std::clamp(level ? (entry.rssi - kWeakestSignal) * kQualityPerDecibel : quality, 0, kBestQuality);
}

// Prefers the 32-bit attribute, because 16 bits reach no further than 6553.5 Mbit/s. Both count in
// steps of 100 kbit/s, so 8667 becomes 866700 kbit/s. With neither present the rate is 0.
std::uint32_t ReadBitRate(const Attributes& rate) noexcept {
    const std::uint16_t narrow = rate.Get<std::uint16_t>(NL80211_RATE_INFO_BITRATE).value_or(0);
    return rate.Get<std::uint32_t>(NL80211_RATE_INFO_BITRATE32).value_or(narrow) * kKilobitsPerRateUnit;
}

std::optional<Kind> KindOf(std::uint8_t command) noexcept {
    // clang-format off
    switch (command) {
    case NL80211_CMD_CONNECT: return Kind::kConnectionComplete;
    case NL80211_CMD_ROAM: return Kind::kRoamingEnd;
    case NL80211_CMD_DISCONNECT: return Kind::kDisconnected;
    case NL80211_CMD_NEW_SCAN_RESULTS: return Kind::kScanComplete;
    case NL80211_CMD_SCAN_ABORTED: return Kind::kScanFailed;
    case NL80211_CMD_NEW_INTERFACE: return Kind::kInterfaceArrival;
    case NL80211_CMD_DEL_INTERFACE: return Kind::kInterfaceRemoval;
    default: return std::nullopt;
    }
    // clang-format on
}

}  // namespace

Family DecodeFamily(const netlink::Message& message) {
    const Attributes attributes = message.After<genlmsghdr>();
    Family family{attributes.Get<std::uint16_t>(CTRL_ATTR_FAMILY_ID).value_or(0)};
    for (const auto& [position, payload] : attributes.Nested(CTRL_ATTR_MCAST_GROUPS)) {
        const Attributes group(payload);
        family.groups.emplace(group.Text(CTRL_ATTR_MCAST_GRP_NAME),
                              group.Get<std::uint32_t>(CTRL_ATTR_MCAST_GRP_ID).value_or(0));
    }
    return family;
}

std::optional<Interface> DecodeInterface(const netlink::Message& message) {
    const Attributes attributes = message.After<genlmsghdr>();
    const auto index = attributes.Get<std::uint32_t>(NL80211_ATTR_IFINDEX);
    const auto type = attributes.Get<std::uint32_t>(NL80211_ATTR_IFTYPE);
    // A missing type compares unequal to both constants, so such a message is turned away here
    // too.
    if (!index || (type != NL80211_IFTYPE_STATION && type != NL80211_IFTYPE_ADHOC))
        return std::nullopt;

    const vek::string_view_t name = attributes.Text(NL80211_ATTR_IFNAME);
    const WlanSsid ssid = WlanSsid::From(attributes.Bytes(NL80211_ATTR_SSID));
    const auto joined =
        type == NL80211_IFTYPE_ADHOC ? WlanInterfaceState::kAdHocNetworkFormed : WlanInterfaceState::kConnected;
    // The state is inferred from the SSID: an empty one means disconnected. The id comes from the
    // name, so renaming an interface also changes its id.
    return Interface{
        {AdapterIdOf(name), std::string(name), ssid.length != 0 ? joined : WlanInterfaceState::kDisconnected},
        *index,
        ssid};
}

// The kernel may spread one radio over several messages, so the list grows from call to call and
// addIf drops a type that an earlier band or message has already added. The order is that of
// discovery, not of age or speed.
void DecodePhyTypes(const netlink::Message& message, std::vector<WlanPhyType>& types) {
    const auto addIf = [&types](bool offered, WlanPhyType type) {
        if (offered && std::ranges::count(types, type) == 0)
            types.push_back(type);
    };
    for (const auto& [band, payload] : message.After<genlmsghdr>().Nested(NL80211_ATTR_WIPHY_BANDS)) {
        const Attributes abilities(payload);
        addIf(band == NL80211_BAND_2GHZ, WlanPhyType::kErp);
        addIf(band == NL80211_BAND_5GHZ, WlanPhyType::kOfdm);
        addIf(band == NL80211_BAND_60GHZ, WlanPhyType::kDmg);
        addIf(band != NL80211_BAND_60GHZ && abilities.Has(NL80211_BAND_ATTR_HT_CAPA), WlanPhyType::kHt);
        addIf(abilities.Has(NL80211_BAND_ATTR_VHT_CAPA), WlanPhyType::kVht);
        // HE and EHT abilities are listed per interface role within a band, so one role that has
        // them is enough.
        for (const auto& [position, role] : abilities.Nested(NL80211_BAND_ATTR_IFTYPE_DATA)) {
            addIf(Attributes(role).Has(NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY), WlanPhyType::kHe);
            addIf(Attributes(role).Has(NL80211_BAND_IFTYPE_ATTR_EHT_CAP_PHY), WlanPhyType::kEht);
        }
    }
}

std::optional<ScanResult> DecodeScanResult(const netlink::Message& message) {
    const Attributes bss = message.After<genlmsghdr>().Nested(NL80211_ATTR_BSS);
    const auto bssid = bss.Get<WlanMacAddress>(NL80211_BSS_BSSID);
    if (!bssid)
        return std::nullopt;
    const vek::bytes_view_t bytes = bss.Bytes(
        bss.Has(NL80211_BSS_INFORMATION_ELEMENTS) ? NL80211_BSS_INFORMATION_ELEMENTS : NL80211_BSS_BEACON_IES);
    const InformationElements elements(bytes);
    const std::uint16_t capability = bss.Get<std::uint16_t>(NL80211_BSS_CAPABILITY).value_or(0);
    const std::uint32_t megahertz = bss.Get<std::uint32_t>(NL80211_BSS_FREQUENCY).value_or(0);
    const auto status = bss.Get<std::uint32_t>(NL80211_BSS_STATUS);
    const WlanSecurity security = ReadSecurity(elements, capability & kPrivacy);

    // The frequency is stored in kHz, so 5180 MHz becomes 5180000. The elements are copied because
    // bytes is only a view.
    BssEntry entry{.network{WlanSsid::From(elements.Find(ElementId::kSsid).body),
                            capability & kIndependentBss ? WlanBssType::kIndependent : WlanBssType::kInfrastructure,
                            security.cipher != WlanCipher::kNone},
                   .bssid = *bssid,
                   .phyType = PhyTypeOf(elements, megahertz),
                   .centerFrequency = megahertz * kKilohertzPerMegahertz,
                   .rates = elements.LegacyRates(),
                   .elements{bytes.begin(), bytes.end()}};
    // The set is to run from the lowest rate to the highest, without the membership selectors that pose as rates.
    std::erase_if(entry.rates, [](std::uint8_t rate) { return LegacyRateToMbps(rate) > kHighestLegacyRate; });
    std::ranges::sort(entry.rates, {}, LegacyRateToMbps);
    // Must come before the network is built below, which takes its signal quality from
    // entry.linkQuality.
    ReadSignal(bss, entry);

    // A missing status equals neither constant, so that access point counts as not connected. The
    // closing 1 is the number of access points, which GroupIntoNetworks raises as it merges.
    const bool connected = status == NL80211_BSS_STATUS_ASSOCIATED || status == NL80211_BSS_STATUS_IBSS_JOINED;
    AvailableNetwork network{entry.network, connected, security.authentication, security.cipher, entry.linkQuality, 1};
    return ScanResult{std::move(entry), std::move(network)};
}

void DecodeStationRates(const netlink::Message& message, WlanConnection& connection) {
    const Attributes station = message.After<genlmsghdr>().Nested(NL80211_ATTR_STA_INFO);
    connection.rxRate = ReadBitRate(station.Nested(NL80211_STA_INFO_RX_BITRATE));
    connection.txRate = ReadBitRate(station.Nested(NL80211_STA_INFO_TX_BITRATE));
}

std::vector<AvailableNetwork> GroupIntoNetworks(const std::vector<ScanResult>& results) {
    const auto key = [](const AvailableNetwork& network) {
        return std::tie(network.identity, network.authentication, network.cipher);
    };
    std::vector<AvailableNetwork> networks;
    for (const auto& [entry, network] : results) {
        // Authentication and cipher belong to the key, so an open and a protected network of the
        // same name stay apart. Networks keep the order in which they first appear.
        const auto known = std::ranges::find(networks, key(network), key);
        if (known == networks.end()) {
            networks.push_back(network);
        } else {
            // Two access points of one network with qualities 40 and 70 become a single network
            // with quality 70 and a count of 2, connected if either of them is.
            known->connected |= network.connected;
            known->signalQuality = std::max(known->signalQuality, network.signalQuality);
            ++known->bssidCount;
        }
    }
    return networks;
}

// Starting from the interfaces as they stand lets even the first disconnect name the network that
// was left.
EventDecoder::EventDecoder(const std::vector<Interface>& interfaces, InterfaceLookup lookUp)
    : m_lookUp(std::move(lookUp)) {
    for (const Interface& interface : interfaces)
        m_known.emplace(interface.index, interface);
}

// Gives nothing for a command that KindOf does not map, for an event without an interface index,
// and for an interface that neither the lookup nor m_known can supply. The lookup runs for every
// event that passes the first check.
std::optional<WlanNotification> EventDecoder::Decode(const netlink::Message& message) {
    const Attributes attributes = message.After<genlmsghdr>();
    const auto kind = KindOf(message.Header<genlmsghdr>().cmd);
    const auto index = attributes.Get<std::uint32_t>(NL80211_ATTR_IFINDEX);
    if (!kind || !index)
        return std::nullopt;

    // An interface may have been renamed since it was last heard of, or may be gone.
    const std::optional<Interface> current = m_lookUp(*index);
    if (!current && !m_known.contains(*index))
        return std::nullopt;
    // Makes an entry for an interface not met before. Only info is refreshed from the lookup: ssid
    // must keep its old value for now, since a disconnect reports it and the roaming test compares
    // it with the new one.
    Interface& known = m_known[*index];
    if (current)
        known.info = current->info;

    WlanNotification notification{*kind, known.info.id, known.ssid,
                                  attributes.Get<std::uint16_t>(NL80211_ATTR_STATUS_CODE).value_or(0),
                                  static_cast<std::uint32_t>(message.payload.size())};
    // A timeout must carry a code other than 0, or the test for success below would take the
    // failed attempt for a connection.
    if (attributes.Has(NL80211_ATTR_TIMED_OUT))
        notification.reasonCode = kUnspecifiedFailure;

    if (kind == Kind::kDisconnected) {
        known.ssid = {};
    } else if (kind == Kind::kInterfaceRemoval) {
        // The reference known is dead after this line, so the notification has to be filled before
        // it.
        m_known.erase(*index);
    } else if ((kind == Kind::kConnectionComplete || kind == Kind::kRoamingEnd) && notification.reasonCode == 0 &&
               current) {
        // Where the supplicant roams, and not the firmware, it shows as a second connection to the same network.
        if (known.ssid.length != 0 && known.ssid == current->ssid)
            notification.kind = Kind::kRoamingEnd;
        // The old SSID is overwritten only after the comparison. If the interface was on "home", a
        // connect to "home" is reported as kRoamingEnd, and one to "cafe" as kConnectionComplete
        // with the new name.
        notification.ssid = known.ssid = current->ssid;
    }
    return notification;
}

}  // namespace wirehub::netinfo::nl80211
