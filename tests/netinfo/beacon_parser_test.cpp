/*
 * Feeds hand-built 802.11 element lists to the beacon parser and checks what it fills in. The byte
 * constants and Vht give the elements, Header puts a frame header in front, and Join makes one
 * buffer of them. The parser keeps what the WlanAccessPointInfo it is given already knows, so a
 * check that expects a clean result needs a fresh or cleared one.
 */
#include <wirehub/wlan_info.h>

#include "elements.h"
#include "support/test_host.h"

namespace wirehub::test {
namespace {

using enum WlanChannelWidth;

const Bytes kSsid = SsidElement("home");
// A rate counts units of 500 kb/s below its top bit: 0x6c is 108, or 54 Mb/s, the basicRate
// expected below. 0xff would come to 63.5 and must not be taken for a rate.
const Bytes kRates = Join({Element(1, {0x82, 0x84, 0x8b, 0x96, 0xff}), Element(50, {0x30, 0x6c})});
const Bytes kHt40TwoStreams = Element(45, {0x62, 0, 0, 0xff, 0xff, 0, 0});
const Bytes kHeTwoStreams = Element(255, Join({{35}, Bytes(19), {0xfa, 0xff}}));

// mcsMap holds two bits per stream, lowest first: 0xfa gives the first two streams the value 2, up
// to MCS 9, and the others 3, not supported. 0xea adds a third stream, hence 3 * 780 = 2340 at 160
// MHz.
Bytes Vht(std::uint8_t operationWidth, std::uint8_t capabilities, std::uint8_t mcsMap = 0xfa) {
    return Join({Element(192, {operationWidth}), Element(191, {capabilities, 0, 0, 0, 0, 0, 0, 0, mcsMap, 0xff})});
}

// The size is that of the MAC header alone. The 12 bytes added to it stand for a beacon's fixed
// fields, so 24 gives 36 bytes.
Bytes Header(std::uint8_t control, std::uint8_t flags, std::size_t size) {
    return Join({{control, flags}, Bytes(size - 2 + 12, 0xee)});
}

struct BeaconParser : testing::Test {
    TestHost host;
    vek::objptr_t<IWiFiBeaconParser> parser = host.Create<IWiFiBeaconParser>(kWiFiBeaconParserClassId);
};

TEST_F(BeaconParser, RatesAndWidths) {
    const struct {
        const char* name;
        Bytes elements;
        double maxRate;
        WlanChannelWidth width;
    } cases[] = {
        {"legacy", {}, 54, k20MHz},
        {"HT", kHt40TwoStreams, 300.0, k40MHz},
        {"HT, long guard, MCS 5", Element(45, {0x40, 0, 0, 126, 0, 0, 0}), 52.0, k20MHz},
        {"VHT", Join({kHt40TwoStreams, Vht(1, 0)}), 866.6, k80MHz},
        {"VHT 160, streams from its map", Vht(1, 4, 0xea), 2340, k160MHz},
        {"VHT narrow", Join({kHt40TwoStreams, Vht(0, 0)}), 400, k40MHz},
        {"VHT without MCS 9", Join({kHt40TwoStreams, Vht(1, 8, 0xfd)}), 300, k80Plus80MHz},
        {"VHT of unknown width", Join({kHt40TwoStreams, Vht(1, 12)}), 300, k40MHz},
        {"HE", Join({kHt40TwoStreams, Vht(1, 0), kHeTwoStreams}), 286.8, k20MHz},
        {"HE without a map", Join({Element(255, Join({{35}, Bytes(7)})), kHt40TwoStreams, Vht(1, 0)}), 300, k20MHz},
    };
    for (const auto& [name, elements, maxRate, width] : cases) {
        SCOPED_TRACE(name);
        WlanAccessPointInfo info;
        ASSERT_OK(parser->ParseBeaconFrame(Join({kSsid, kRates, elements}), false, info));
        EXPECT_DOUBLE_EQ(info.maxRate, maxRate);
        EXPECT_EQ(info.channelWidth, width);
        EXPECT_EQ(info.basicRate, 54);
    }
}

TEST_F(BeaconParser, ReadsEveryPropertyBehindEitherHeaderAndStaysInsideEveryCut) {
    const Bytes elements =
        Join({kSsid, kRates, Element(3, {6}), kHt40TwoStreams, Element(61, {7, 0, 0, 0, 1, 0x40}), Vht(1, 0),
              kHeTwoStreams, Element(127, {0, 0, 8}), Element(70, {2}), Element(54, {0, 0, 1})});
    // The flag 0x80 lengthens a beacon's header from 24 to 28 bytes, but not that of the 0x64
    // frame.
    for (const Bytes& header : {Bytes(), Header(0x80, 0, 24), Header(0x80, 0x80, 28), Header(0x64, 0x80, 24)}) {
        const Bytes frame = Join({header, elements});
        WlanAccessPointInfo info;
        ASSERT_OK(parser->ParseBeaconFrame(frame, !header.empty(), info));
        EXPECT_EQ(info.ssid, "home");
        EXPECT_EQ(info.currentChannel, 6);
        EXPECT_EQ(info.primaryChannel, 7);
        EXPECT_EQ(info.streams, 2);
        EXPECT_TRUE(info.htOperationFlagA && info.htOperationFlagB);
        EXPECT_THAT(info.standards, testing::ElementsAre(WlanStandard::kIeee80211v, WlanStandard::kIeee80211k,
                                                         WlanStandard::kIeee80211r));

        for (std::size_t size = 0; size != frame.size(); ++size) {
            // Behind a 24-byte header the elements start at 36 and kSsid takes 6 bytes: cuts at 0
            // to 36 are invalid, 37 to 41 break the SSID, and from 42 on a broken later element is
            // no error.
            const vek::result_t expected = size < 2 || size <= header.size()     ? vek::kInvalidArgument
                                           : size < header.size() + kSsid.size() ? vek::kNumericalTypeOverflow
                                                                                 : vek::kOk;
            info = {};
            EXPECT_RESULT(parser->ParseBeaconFrame(Bytes(frame.begin(), frame.begin() + size), !header.empty(), info),
                          expected)
                << size;
        }
    }
}

TEST_F(BeaconParser, RefusesWhatItCannotReadAndKeepsWhatIsKnown) {
    WlanAccessPointInfo info;
    EXPECT_RESULT(parser->ParseBeaconFrame(Join({Header(0x81, 0, 24), kSsid}), true, info), vek::kNotSupported);
    EXPECT_RESULT(parser->ParseBeaconFrame(kRates, false, info), vek::kNotFound);

    info = {.ssid = "known", .basicRate = 1};
    // Reading on past the empty element would take the id of the next one, 1, for the channel.
    ASSERT_OK(parser->ParseBeaconFrame(Join({Element(3, {}), kRates}), false, info));
    EXPECT_EQ(info.ssid, "known");
    EXPECT_EQ(info.basicRate, 1);
    EXPECT_EQ(info.currentChannel, std::nullopt) << "an empty element does not borrow from the next";
}

}  // namespace
}  // namespace wirehub::test
