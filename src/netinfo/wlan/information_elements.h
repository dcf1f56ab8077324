#pragma once

#include <vek/containers.h>

#include <optional>

namespace wirehub::netinfo {

/// The ids of IEEE 802.11 information elements.
enum class ElementId : std::uint8_t {
    kSsid = 0,
    kSupportedRates = 1,
    kDsParameterSet = 3,
    kErp = 42,
    kHtCapabilities = 45,
    kRsn = 48,
    kExtendedSupportedRates = 50,
    kMobilityDomain = 54,
    kHtOperation = 61,
    kRmEnabledCapabilities = 70,
    kExtendedCapabilities = 127,
    kVhtCapabilities = 191,
    kVhtOperation = 192,
    kVendorSpecific = 221,
    kExtension = 255,
};

/// The first body byte of an extension element.
inline constexpr std::uint8_t kHeCapabilities[] = {35};
inline constexpr std::uint8_t kEhtCapabilities[] = {108};

/// One element, or the lack of it: every read of a missing element finds nothing.
struct InformationElement {
    enum class State { kMissing, kCutOff, kWhole };

    State state = State::kMissing;
    vek::bytes_view_t body;  ///< As much of it as was received.

    explicit operator bool() const noexcept { return state != State::kMissing; }

    /// Exactly `size` bytes of the body, or none.
    vek::bytes_view_t Bytes(std::size_t offset, std::size_t size) const noexcept {
        return offset + size <= body.size() ? body.subspan(offset, size) : vek::bytes_view_t();
    }

    std::optional<std::uint8_t> Byte(std::size_t offset) const noexcept {
        return offset < body.size() ? std::optional(body[offset]) : std::nullopt;
    }
};

/// A view of the elements of a management frame. They come off the air, so no length in them is trusted.
class InformationElements {
public:
    explicit InformationElements(vek::bytes_view_t bytes) noexcept : m_bytes(bytes) {}

    /// The first element with this id whose body starts with `prefix`.
    InformationElement Find(ElementId id, vek::bytes_view_t prefix = {}) const noexcept;

    /// The elements after the first.
    InformationElements Rest() const noexcept;

    /// The supported and the extended supported rates, as they are coded.
    std::vector<std::uint8_t> LegacyRates() const;

private:
    InformationElement First() const noexcept;

    vek::bytes_view_t m_bytes;
};

inline constexpr double kHighestLegacyRate = 54;

/// A coded legacy rate in Mb/s.
constexpr double LegacyRateToMbps(std::uint8_t coded) noexcept {
    constexpr std::uint8_t kHalfMegabits = 0x7f;
    return (coded & kHalfMegabits) * 0.5;
}

}  // namespace wirehub::netinfo
