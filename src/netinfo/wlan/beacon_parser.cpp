/*
 * Turns the information elements of a beacon into the channel, width, stream, rate and standard
 * fields of a WlanAccessPointInfo. ParseBeaconFrame first has InitBeaconFrameInternal take off the
 * headers, if there are any, and then hands the rest to a BeaconReader that lives for this one
 * call. Read settles the SSID before it writes anything else, since a failure there ends the
 * parse. The maximum rate comes from the first of HE, VHT, HT and legacy rates that yields one.
 * Some fields are filled only when empty, so what the caller has put into the info beforehand
 * matters.
 */
#include "netinfo/wlan/beacon_parser.h"

#include <bit>

#include "netinfo/wlan/information_elements.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::netinfo {
namespace {

// The frame control field.
constexpr std::size_t kFrameControlSize = 2;
constexpr std::uint8_t kProtocolVersionMask = 0x03;
constexpr std::uint8_t kControlFrameExtension = 0x64;  // Its type and subtype give the order bit another meaning.
constexpr std::uint8_t kOrderBit = 0x80;

constexpr std::size_t kMacHeaderSize = 24;
constexpr std::size_t kHtControlSize = 4;
constexpr std::size_t kFixedFieldsSize = 12;

/// A flag in the body of an element.
struct ElementBit {
    ElementId id;
    std::size_t offset;
    std::uint8_t mask;
};

constexpr ElementBit kSupports40MHz{ElementId::kHtCapabilities, 0, 0x02};
constexpr ElementBit kShortGuardAt20MHz{ElementId::kHtCapabilities, 0, 0x20};
constexpr ElementBit kShortGuardAt40MHz{ElementId::kHtCapabilities, 0, 0x40};
constexpr ElementBit kHtOperationFlagA{ElementId::kHtOperation, 5, 0x40};
constexpr ElementBit kHtOperationFlagB{ElementId::kHtOperation, 4, 0x01};

constexpr std::pair<WlanStandard, ElementBit> kStandards[] = {
    {WlanStandard::kIeee80211v, {ElementId::kExtendedCapabilities, 2, 0x08}},
    {WlanStandard::kIeee80211k, {ElementId::kRmEnabledCapabilities, 0, 0x02}},
    {WlanStandard::kIeee80211r, {ElementId::kMobilityDomain, 2, 0x01}},
};

// Offsets in the bodies of the capability elements.
constexpr std::size_t kHtMcsBitmask = 3;
constexpr std::size_t kHtMcsBitmaskSize = 4;
constexpr std::size_t kVhtTransmitMcsMap = 8;
// Both HE offsets count the extension id as byte 0 of the body.
constexpr std::size_t kHePhyCapabilities = 7;
constexpr std::size_t kHeTransmitMcsMap = 20;
constexpr std::size_t kMcsMapSize = 2;

constexpr std::uint8_t kVhtWidthSetMask = 0x0c;
// Indexed by the two masked bits, shifted down: 0x00 gives 80 MHz, 0x04 gives 160 MHz and 0x08
// gives 80+80 MHz. There is no fourth entry, so 0x0c has to be refused before the lookup.
constexpr WlanChannelWidth kVhtWidthSets[] = {WlanChannelWidth::k80MHz, WlanChannelWidth::k160MHz,
                                              WlanChannelWidth::k80Plus80MHz};

// Has to stay in ascending order for the binary search in IdToRate. Multiples of 0.5 are exact in
// a double, so comparing for equality works.
constexpr double kLegacyRates[] = {1, 1.5, 2, 2.5, 3, 4.5, 5.5, 6, 9, 11, 12, 13.5, 18, 22, 24, 27, 33, 36, 48, 54};

/// The Mb/s of one spatial stream, for each guard interval.
struct StreamRate {
    double longGuard;
    double shortGuard;
};

/// By MCS, at 20 and at 40 MHz.
constexpr StreamRate kHtRates[][2] = {
    {{6.5, 7.2}, {13.5, 15.0}},     {{13.0, 14.4}, {27.0, 30.0}},   {{19.5, 21.7}, {40.5, 45.0}},
    {{26.0, 28.9}, {54.0, 60.0}},   {{39.0, 43.3}, {81.0, 90.0}},   {{52.0, 57.8}, {108.0, 120.0}},
    {{58.5, 65.0}, {121.5, 135.0}}, {{65.0, 72.2}, {135.0, 150.0}},
};

// A VHT or HE stream counts only when it offers the highest MCS, 9 or 11, so that no other rates are needed.
// VHT is rated by WlanChannelWidth and at no less than 40 MHz; HE always at 20 MHz with a guard interval of 0.8 µs.
constexpr StreamRate kVhtRates[] = {{180.0, 200.0}, {180.0, 200.0}, {390.0, 433.3}, {780.0, 866.7}, {780.0, 866.7}};
constexpr double kHeRate = 143.4;

/// The streams for which a VHT or HE map, at two bits a stream, offers the highest MCS.
int CountFullRateStreams(vek::bytes_view_t mcsMap) noexcept {
    constexpr unsigned kFieldMask = 3;
    constexpr unsigned kHighestMcs = 2;
    int streams = 0;
    // The lowest two bits belong to the first stream. The bytes 0xfa 0xff split into 2, 2, 3, 3
    // and four more 3s, which makes two streams. An empty map makes none.
    for (unsigned fields : mcsMap) {
        for (; fields != 0; fields >>= 2)
            streams += (fields & kFieldMask) == kHighestMcs;
    }
    return streams;
}

/// The parse of one frame.
class BeaconReader {
public:
    // Keeps a view of the elements and a reference to the info, so both have to outlive the
    // reader.
    BeaconReader(vek::ITracer* tracer, vek::bytes_view_t elements, WlanAccessPointInfo& info) noexcept
        : m_tracer(tracer), m_elements(elements), m_info(info) {}

    vek::result_t Read() {
        // An SSID that the caller already knows is kept, and the element is not looked at.
        // Otherwise a missing element gives kNotFound and a cut-off one kNumericalTypeOverflow,
        // with the info still untouched. A whole element with an empty body passes and leaves the
        // SSID empty.
        if (m_info.ssid.empty()) {
            const InformationElement ssid = m_elements.Find(ElementId::kSsid);
            if (ssid.state != InformationElement::State::kWhole)
                return ssid ? vek::kNumericalTypeOverflow : vek::kNotFound;
            m_info.ssid = vek::AsText(ssid.body);
        }
        // Both channels lose any earlier value when the frame does not announce them, because Byte
        // finds nothing in a missing element.
        m_info.currentChannel = m_elements.Find(ElementId::kDsParameterSet).Byte(0);
        m_info.primaryChannel = m_elements.Find(ElementId::kHtOperation).Byte(0);
        m_info.streams = HtStreams().empty() ? std::nullopt : std::optional<std::uint8_t>(HtStreams().size());
        FillWidthAndMaxRate();
        FillStandards();
        if (m_info.basicRate == 0)
            m_info.basicRate = HighestLegacyRate();
        // A flag that the frame does not carry leaves the caller's value in place.
        m_info.htOperationFlagA = Bit(kHtOperationFlagA).value_or(m_info.htOperationFlagA);
        m_info.htOperationFlagB = Bit(kHtOperationFlagB).value_or(m_info.htOperationFlagB);
        return vek::kOk;
    }

private:
    // Tells a cleared bit from a byte that was not received, which gives no value. Comparing the
    // result with true treats both alike.
    std::optional<bool> Bit(ElementBit bit) const noexcept {
        const auto byte = m_elements.Find(bit.id).Byte(bit.offset);
        return byte ? std::optional((*byte & bit.mask) != 0) : std::nullopt;
    }

    bool Is40MHz() const noexcept { return Bit(kSupports40MHz) == true; }

    double AtGuardInterval(StreamRate rate) const noexcept {
        return Bit(Is40MHz() ? kShortGuardAt40MHz : kShortGuardAt20MHz) == true ? rate.shortGuard : rate.longGuard;
    }

    /// The MCS bitmask of each HT stream, up to the last that has any.
    vek::bytes_view_t HtStreams() const noexcept {
        // Bytes gives all four or none, so an element too short for the whole bitmask has no HT
        // streams. ff ff 00 00 is trimmed to two streams; a zero in front of a used stream stays
        // and is counted.
        auto streams = m_elements.Find(ElementId::kHtCapabilities).Bytes(kHtMcsBitmask, kHtMcsBitmaskSize);
        while (!streams.empty() && streams.back() == 0)
            streams = streams.first(streams.size() - 1);
        return streams;
    }

    // HE or VHT can settle the width and still have no stream at the highest MCS. The width then
    // stays, while the rate is taken from HT or, failing that, from the legacy rates.
    void FillWidthAndMaxRate() {
        const InformationElement he = m_elements.Rest().Find(ElementId::kExtension, kHeCapabilities);
        if (he.Byte(kHePhyCapabilities)) {
            m_info.channelWidth = WlanChannelWidth::k20MHz;
            if (FillHeRate(he))
                return;
        } else if (FillBandwidthVHT()) {
            if (FillVhtRate())
                return;
        } else {
            m_info.channelWidth = Is40MHz() ? WlanChannelWidth::k40MHz : WlanChannelWidth::k20MHz;
        }
        if (!FillHtRate())
            m_info.maxRate = std::max(m_info.maxRate, HighestLegacyRate());
    }

    // Gives false when there is no VHT operation element or its width can't be used; the caller
    // then takes the width from the HT capabilities.
    bool FillBandwidthVHT() {
        const auto width = m_elements.Find(ElementId::kVhtOperation).Byte(0);
        if (!width)
            return false;
        if (*width == 0) {
            m_info.channelWidth = WlanChannelWidth::k40MHz;
            return true;
        }

        // Width 1 stands for 80, 160 and 80+80 MHz alike, and the capabilities tell these apart.
        // Widths above 1 get no capabilities here and so end in the error below.
        const auto capabilities = *width == 1 ? m_elements.Find(ElementId::kVhtCapabilities).Byte(0) : std::nullopt;
        const unsigned widthSet = capabilities.value_or(0) & kVhtWidthSetMask;
        if (!capabilities || widthSet == kVhtWidthSetMask) {
            VEK_TRACE_ERROR(m_tracer) << "WiFiBeaconParser::FillBandwidthVHT\tNot supported channelWidth: " << *width
                                      << ", channelWidthCapabilities: " << widthSet;
            return false;
        }
        m_info.channelWidth = kVhtWidthSets[widthSet >> std::countr_zero(kVhtWidthSetMask)];
        return true;
    }

    bool FillHeRate(const InformationElement& capabilities) noexcept {
        const int streams = CountFullRateStreams(capabilities.Bytes(kHeTransmitMcsMap, kMcsMapSize));
        if (streams != 0)
            m_info.maxRate = kHeRate * streams;
        return streams != 0;
    }

    bool FillVhtRate() noexcept {
        const int streams =
            CountFullRateStreams(m_elements.Find(ElementId::kVhtCapabilities).Bytes(kVhtTransmitMcsMap, kMcsMapSize));
        if (streams != 0) {
            // The map decides whether VHT counts, but the number of streams is that of the HT
            // capabilities if they have any. Two streams at 80 MHz with the short guard interval
            // give 433.3 * 2 = 866.6. The table is indexed by the enumerator's value, so its rows
            // have to follow the order of WlanChannelWidth.
            m_info.maxRate = AtGuardInterval(kVhtRates[static_cast<std::size_t>(m_info.channelWidth)]) *
                             m_info.streams.value_or(streams);
        }
        return streams != 0;
    }

    bool FillHtRate() noexcept {
        // Trailing zeros are trimmed, so the last byte is at least 1 and the index below at least
        // 0: 1 + 1 has a bit width of 2, hence MCS 0, and 255 + 1 one of 9, hence MCS 7. Two
        // streams of ff at 40 MHz with the short guard interval give 150 * 2 = 300.
        const vek::bytes_view_t streams = HtStreams();
        if (streams.empty())
            return false;
        // The highest MCS whose full bitmask (1, 3, 7, ... 255) the last stream's value reaches.
        const auto mcs = std::bit_width(streams.back() + 1u) - 2;
        m_info.maxRate = AtGuardInterval(kHtRates[mcs][Is40MHz()]) * static_cast<double>(streams.size());
        return true;
    }

    double HighestLegacyRate() const {
        double highest = 0;
        for (const std::uint8_t id : m_elements.LegacyRates())
            highest = std::max(highest, IdToRate(id));
        return highest;
    }

    double IdToRate(std::uint8_t id) const {
        // An unlisted rate counts as 0 and so can't become the highest. 0x8c loses its top bit and
        // gives 12 * 0.5 = 6, which is listed; 0xff gives 63.5, which is not.
        if (std::ranges::binary_search(kLegacyRates, LegacyRateToMbps(id)))
            return LegacyRateToMbps(id);
        VEK_TRACE_ERROR(m_tracer) << "WiFiBeaconParser::IdToRate\tNot supported rate id: " << id;
        return 0;
    }

    void FillStandards() {
        // An info that is used again would otherwise collect the same standards twice.
        m_info.standards.clear();
        for (const auto& [standard, bit] : kStandards) {
            if (Bit(bit) == true)
                m_info.standards.push_back(standard);
        }
    }

    vek::ITracer* const m_tracer;
    const InformationElements m_elements;
    WlanAccessPointInfo& m_info;
};

/// Narrows `frame` to its information elements.
vek::result_t InitBeaconFrameInternal(vek::ITracer* tracer, vek::bytes_view_t& frame, bool hasHeader) {
    // Applies without a header too, so an empty run of elements is an invalid argument.
    if (frame.size() < kFrameControlSize)
        return vek::kInvalidArgument;
    if (!hasHeader)
        return vek::kOk;

    if (const unsigned version = frame[0] & kProtocolVersionMask) {
        VEK_TRACE_ERROR(tracer) << "WiFiBeaconParser::InitBeaconFrameInternal\t"
                                << "Not supported beaconFrame.protocolVersion: " << version;
        return vek::kNotSupported;
    }
    const bool hasHtControl = frame[0] != kControlFrameExtension && (frame[1] & kOrderBit);
    // This is 24 + 12 = 36 bytes, or 40 with the HT control field. A frame that ends there has no
    // elements and is refused.
    const std::size_t start = kMacHeaderSize + (hasHtControl ? kHtControlSize : 0) + kFixedFieldsSize;
    if (frame.size() <= start)
        return vek::kInvalidArgument;
    frame = frame.subspan(start);
    return vek::kOk;
}

}  // namespace

// Narrows its own copy of the view, so the caller's stays as it was. The reader has to be made
// after the narrowing, or it would take header bytes for elements.
vek::result_t WiFiBeaconParser::ParseBeaconFrame(vek::bytes_view_t frame, bool hasHeader, WlanAccessPointInfo& info) {
    return vek::Guard(m_tracer, [&] {
        const vek::result_t result = InitBeaconFrameInternal(m_tracer.get(), frame, hasHeader);
        return vek::Failed(result) ? result : BeaconReader(m_tracer.get(), frame, info).Read();
    });
}

}  // namespace wirehub::netinfo
