#pragma once

#include <vek/containers.h>
#include <vek/result.h>

#include <limits>

#include "vek/text/ascii.h"

namespace vek::text {

/// A number read from text, or the reason why there is none: kSyntaxError or kNumericalTypeOverflow.
template <class T>
struct ParsedNumber {
    T value = 0;
    result_t result = kOk;

    constexpr explicit operator bool() const noexcept { return Succeeded(result); }
};

/// Reads a text of decimal digits only: no sign, no blanks.
template <std::unsigned_integral T, class Char>
constexpr ParsedNumber<T> ParseUnsigned(std::basic_string_view<Char> text) noexcept {
    if (text.empty())
        return {.result = kSyntaxError};
    T value = 0;
    for (const Char c : text) {
        if (!IsDigit(c))
            return {.result = kSyntaxError};
        const T digit = static_cast<T>(c - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10)
            return {.result = kNumericalTypeOverflow};
        value = static_cast<T>(value * 10 + digit);
    }
    return {.value = value};
}

constexpr auto ParseUInt16(string_view_t text) noexcept {
    return ParseUnsigned<std::uint16_t>(text);
}

constexpr auto ParseUInt16(wstring_view_t text) noexcept {
    return ParseUnsigned<std::uint16_t>(text);
}

constexpr auto ParseUInt32(string_view_t text) noexcept {
    return ParseUnsigned<std::uint32_t>(text);
}

}  // namespace vek::text
