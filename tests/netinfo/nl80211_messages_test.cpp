/*
 * Checks the decoders of nl80211 messages against messages built here byte by byte. BytesOf,
 * Attribute and Number make the netlink attributes, Command puts the generic netlink header before
 * them, and ScanMessage and Rsn build the larger pieces from these. The messages start at the
 * generic header, without the netlink header before it. The last test instead asks the running
 * kernel, which needs no wireless device.
 */
#include "netinfo/system/nl80211_messages.h"

#include <linux/genetlink.h>
#include <linux/nl80211.h>

#include "elements.h"
#include "netinfo/system/derived_ids.h"
#include "netlink/socket.h"
#include "support/expect.h"

namespace wirehub::test {
namespace {

using namespace netinfo::nl80211;
using Kind = netinfo::WlanNotification::Kind;

// Gives the bytes in the machine's own order, which is the order netlink uses for its headers and
// integers.
template <class T>
Bytes BytesOf(T value) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(&value);
    return {first, first + sizeof(value)};
}

// The length counts the four header bytes and the payload but not the padding. Negating the
// unsigned size gives the padding modulo 4: a payload of 6 has length 10 and gets 2 zero bytes, 12
// in all.
Bytes Attribute(std::uint16_t type, const Bytes& payload = {}) {
    return Join({BytesOf<std::uint16_t>(4 + payload.size()), BytesOf(type), payload, Bytes(-payload.size() % 4)});
}

Bytes Number(std::uint16_t type, std::int32_t value) {
    return Attribute(type, BytesOf(value));
}

Bytes Command(std::uint8_t command, std::initializer_list<Bytes> attributes) {
    return Join({BytesOf(genlmsghdr{command}), Join(attributes)});
}

// The level is in hundredths of a dBm, so -6000 is -60 dBm. The outer type carries NLA_F_NESTED,
// which the decoder must mask off to recognise the attribute. Whatever is in more lands inside the
// BSS attribute, beside the other properties.
Bytes ScanMessage(const Bytes& elements, std::uint16_t capability, std::int32_t level = -6000, const Bytes& more = {}) {
    return Command(
        NL80211_CMD_NEW_SCAN_RESULTS,
        {Attribute(NL80211_ATTR_BSS | NLA_F_NESTED,
                   Join({Attribute(NL80211_BSS_BSSID, {2, 0, 0, 0, 0, 1}), Number(NL80211_BSS_FREQUENCY, 5180),
                         Attribute(NL80211_BSS_CAPABILITY, BytesOf(capability)), Number(NL80211_BSS_SIGNAL_MBM, level),
                         Attribute(NL80211_BSS_INFORMATION_ELEMENTS, elements), more}))});
}

// Offers TKIP before CCMP as pairwise ciphers, then the two given key management suites. With the
// weaker cipher first, a decoder that took the first entry would be found out.
Bytes Rsn(std::uint8_t first, std::uint8_t second) {
    return Element(48, {1,    0,    0, 0x0f, 0xac, 2, 2,    0,    0,     0x0f, 0xac, 2,    0,
                        0x0f, 0xac, 4, 2,    0,    0, 0x0f, 0xac, first, 0,    0x0f, 0xac, second});
}

TEST(Nl80211, ScanResultsBecomeAccessPointsAndNetworks) {
    const Bytes elements =
        Join({SsidElement("home"), Element(1, {0x8c, 0x6c, 0x12, 0xfe}), Element(191, {0}), Rsn(2, 2)});
    const Bytes message = ScanMessage(elements, 0x11, -7000, Number(NL80211_BSS_STATUS, NL80211_BSS_STATUS_ASSOCIATED));
    const ScanResult joined = DecodeScanResult({message}).value();
    EXPECT_EQ(vek::AsText(joined.entry.network.ssid.View()), "home");
    EXPECT_EQ(joined.entry.bssid, (WlanMacAddress{2, 0, 0, 0, 0, 1}));
    EXPECT_EQ(joined.entry.phyType, WlanPhyType::kVht);
    EXPECT_EQ(joined.entry.centerFrequency, 5'180'000u);
    // Quality is twice the distance from -100 dBm: -70 gives 60. For the -30 dBm message below
    // that would be 140, which is capped at 100.
    EXPECT_EQ(joined.entry.rssi, -70);
    EXPECT_EQ(joined.entry.linkQuality, 60u);
    // Sorted by the value below the top bit: 0x8c is 12, 0x12 is 18 and 0x6c is 108. 0xfe is not a
    // rate and is dropped.
    EXPECT_EQ(joined.entry.rates, (Bytes{0x8c, 0x12, 0x6c}));
    EXPECT_EQ(joined.entry.elements, elements);

    // The first two share name and security and become one network, which takes its connection
    // from one and its signal from the stronger other. The third has neither the privacy bit nor
    // an RSN element.
    const auto networks = GroupIntoNetworks({*DecodeScanResult({ScanMessage(elements, 0x11, -3000)}), joined,
                                             *DecodeScanResult({ScanMessage(SsidElement("home"), 0x01)})});
    ASSERT_EQ(networks.size(), 2u) << "an open twin is a network of its own";
    EXPECT_TRUE(networks[0].connected && !networks[1].connected);
    EXPECT_EQ(networks[0].signalQuality, 100u);

    // The BSS attribute spans the rest of the message, so any cut leaves it shorter than its
    // stated length or missing.
    for (std::size_t size = 0; size != message.size(); ++size)
        EXPECT_FALSE(DecodeScanResult({Bytes(message.begin(), message.begin() + size)}));
}

TEST(Nl80211, SecurityIsTheStrongestOnOffer) {
    const Bytes wpa =
        Element(221, {0, 0x50, 0xf2, 1, 1, 0, 0, 0x50, 0xf2, 2, 1, 0, 0, 0x50, 0xf2, 2, 1, 0, 0, 0x50, 0xf2, 2});
    // Without elements, the privacy bit 0x10 alone tells WEP from open. The vendor element of type
    // 2 is not WPA and must not end the search for the one of type 1. RSN wins over WPA and SAE
    // over PSK, while the unknown suite 99 does not displace suite 1. The last row claims 65535
    // ciphers with room for one, and must yield kOther without reading on.
    const std::tuple<Bytes, std::uint16_t, WlanAuthentication, WlanCipher> cases[] = {
        {{}, 0x01, WlanAuthentication::kOpen, WlanCipher::kNone},
        {{}, 0x11, WlanAuthentication::kOpen, WlanCipher::kWep},
        {Join({Element(221, {0, 0x50, 0xf2, 2}), wpa}), 0x11, WlanAuthentication::kWpaPsk, WlanCipher::kTkip},
        {Join({wpa, Rsn(2, 4)}), 0x11, WlanAuthentication::kRsnaPsk, WlanCipher::kCcmp},
        {Rsn(2, 8), 0x11, WlanAuthentication::kWpa3Sae, WlanCipher::kCcmp},
        {Rsn(1, 99), 0x11, WlanAuthentication::kRsna, WlanCipher::kCcmp},
        {Element(48, {1, 0, 0, 0x0f, 0xac, 4, 0xff, 0xff, 0, 0x0f, 0xac, 4}), 0x11, WlanAuthentication::kOther,
         WlanCipher::kOther},
    };
    for (const auto& [elements, capability, authentication, cipher] : cases) {
        const auto network = DecodeScanResult({ScanMessage(elements, capability)}).value().network;
        EXPECT_EQ(std::pair(network.authentication, network.cipher), std::pair(authentication, cipher));
    }
}

TEST(Nl80211, RadioAbilitiesAndStationRates) {
    const Bytes he =
        Attribute(NL80211_BAND_ATTR_IFTYPE_DATA, Attribute(1, Attribute(NL80211_BAND_IFTYPE_ATTR_HE_CAP_PHY, {0})));
    const Bytes radio = Command(
        NL80211_CMD_NEW_WIPHY,
        {Attribute(NL80211_ATTR_WIPHY_BANDS, Join({Attribute(NL80211_BAND_2GHZ, Number(NL80211_BAND_ATTR_HT_CAPA, 0)),
                                                   Attribute(NL80211_BAND_6GHZ, he)}))});
    std::vector<WlanPhyType> types;
    DecodePhyTypes({radio}, types);
    // Decoding the same radio again must add nothing: types collects over several calls without
    // duplicates.
    DecodePhyTypes({radio}, types);
    EXPECT_THAT(types, testing::ElementsAre(WlanPhyType::kErp, WlanPhyType::kHt, WlanPhyType::kHe));

    netinfo::WlanConnection connection;
    // Both attributes count in 100 kb/s and the result is in kb/s: 8667 becomes 866700. The second
    // direction has only the 16-bit form, 60, which becomes 6000.
    DecodeStationRates(
        {Command(NL80211_CMD_NEW_STATION,
                 {Attribute(
                     NL80211_ATTR_STA_INFO,
                     Join({Attribute(NL80211_STA_INFO_RX_BITRATE, Number(NL80211_RATE_INFO_BITRATE32, 8667)),
                           Attribute(NL80211_STA_INFO_TX_BITRATE, Attribute(NL80211_RATE_INFO_BITRATE, {60, 0}))}))})},
        connection);
    EXPECT_EQ(connection.rxRate, 866'700u);
    EXPECT_EQ(connection.txRate, 6000u);
}

TEST(Nl80211, EventsNameTheirNetwork) {
    const Bytes index = Number(NL80211_ATTR_IFINDEX, 3);
    const auto interface = [&](nl80211_iftype type, const Bytes& ssid) {
        return DecodeInterface({Command(NL80211_CMD_NEW_INTERFACE, {index, Number(NL80211_ATTR_IFTYPE, type),
                                                                    Attribute(NL80211_ATTR_IFNAME, {'w', '0', 0}),
                                                                    Attribute(NL80211_ATTR_SSID, ssid)})});
    };
    EXPECT_FALSE(interface(NL80211_IFTYPE_AP, {'a'}));
    std::optional<Interface> current = interface(NL80211_IFTYPE_STATION, {'a'});
    EXPECT_EQ(current.value().info.state, WlanInterfaceState::kConnected);
    // The lookup reads current through a reference, so the loop below can change what the decoder
    // finds when it asks for the interface.
    EventDecoder decoder({*current}, [&](std::uint32_t) { return current; });

    // The steps build on one another, as the decoder remembers the network. A disconnect names "a"
    // although the interface has no SSID by then, and a second connect while already on "b" counts
    // as the end of roaming. A timeout without a status code gives reason 1.
    const struct {
        std::uint8_t command;
        Bytes attribute, ssidNow;
        Kind kind;
        std::string_view ssid;
        std::uint32_t reason = 0;
    } steps[] = {
        {NL80211_CMD_DISCONNECT, {}, {}, Kind::kDisconnected, "a"},
        {NL80211_CMD_CONNECT, Attribute(NL80211_ATTR_STATUS_CODE, {17, 0}), {}, Kind::kConnectionComplete, "", 17},
        {NL80211_CMD_CONNECT, Attribute(NL80211_ATTR_TIMED_OUT), {}, Kind::kConnectionComplete, "", 1},
        {NL80211_CMD_CONNECT, {}, {'b'}, Kind::kConnectionComplete, "b"},
        {NL80211_CMD_CONNECT, {}, {'b'}, Kind::kRoamingEnd, "b"},
        {NL80211_CMD_ROAM, {}, {'b'}, Kind::kRoamingEnd, "b"},
    };
    for (const auto& step : steps) {
        // Must come before Decode, which may look the interface up while it handles the event.
        current = interface(NL80211_IFTYPE_STATION, step.ssidNow);
        const auto notification = decoder.Decode({Command(step.command, {index, step.attribute})}).value();
        EXPECT_EQ(notification.kind, step.kind);
        EXPECT_EQ(vek::AsText(notification.ssid.View()), step.ssid);
        EXPECT_EQ(notification.reasonCode, step.reason);
        EXPECT_EQ(notification.interfaceId, netinfo::AdapterIdOf("w0"));
    }
}

TEST(Nl80211, TheKernelsFamilyRecordsAreUnderstood) {
    // The array includes the terminating zero, which the kernel expects in a family name.
    constexpr std::uint8_t kName[] = "nlctrl";
    netlink::Socket socket;
    ASSERT_EQ(socket.Open(NETLINK_GENERIC), platform::OsError::kSuccess);
    Family family;
    EXPECT_EQ(socket.Exchange(
                  netlink::Request(GENL_ID_CTRL, 0, genlmsghdr{CTRL_CMD_GETFAMILY}).Put(CTRL_ATTR_FAMILY_NAME, kName),
                  [&](const netlink::Message& message) { family = DecodeFamily(message); }),
              platform::OsError::kSuccess);
    // The controller's own id is fixed, so the answer is known beforehand. It also shows that the
    // callback ran, which a successful exchange alone does not.
    EXPECT_EQ(family.id, GENL_ID_CTRL);
    EXPECT_TRUE(family.groups.contains("notify"));
}

}  // namespace
}  // namespace wirehub::test
