#pragma once

#include <vek/containers.h>

#include <array>
#include <compare>

namespace vek {

struct Guid {
    using Bytes = std::array<std::uint8_t, 16>;

    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    /// The bytes in the order in which the text form shows them.
    constexpr Bytes ToBigEndianBytes() const noexcept {
        const std::uint64_t head = (std::uint64_t{data1} << 32) | (std::uint64_t{data2} << 16) | data3;
        Bytes bytes{};
        for (std::size_t i = 0; i < data4.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(head >> (56 - 8 * i));
            bytes[data4.size() + i] = data4[i];
        }
        return bytes;
    }

    /// 36 characters: lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
    static string_t FormatBytes(const Bytes& bytes) {
        constexpr string_view_t kDigits = "0123456789abcdef";
        string_t text;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                text += '-';
            text += {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xf]};
        }
        return text;
    }

    auto operator<=>(const Guid&) const = default;
};

}  // namespace vek
