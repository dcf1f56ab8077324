/*
 * Reads and writes single "%XX" escapes and names the characters that need care when one is
 * decoded. ReadEscape and AppendEscape are each other's inverse, except that reading takes digits
 * of either case.
 */
#pragma once

#include <vek/containers.h>

#include <optional>

#include "vek/text/ascii.h"

namespace wirehub::url_normalizer {

inline constexpr std::size_t kEscapeLength = 3;

enum class HexCase { kLower, kUpper };

/// The byte of the "%XX" that `text` starts with.
template <class Char>
constexpr std::optional<std::uint8_t> ReadEscape(std::basic_string_view<Char> text) noexcept {
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    // The length is tested first, so a "%" near the end of the text is not read past.
    if (text.size() < kEscapeLength || text[0] != '%' || !vek::text::HexDigitValue(text[1], high) ||
        !vek::text::HexDigitValue(text[2], low))
        return std::nullopt;
    // "%2F" has the digits 2 and 15, which give 0x2f.
    return high << 4 | low;
}

void AppendEscape(auto& out, std::uint8_t byte, HexCase hexCase) {
    const vek::string_view_t digits = hexCase == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    out.push_back('%');
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0xf]);
}

constexpr bool IsOneOf(char32_t c, vek::string_view_t asciiCharacters) noexcept {
    // Without the first test the cast could cut U+0125 down to 0x25 and take it for "%".
    return c < 0x80 && asciiCharacters.find(static_cast<char>(c)) != vek::string_view_t::npos;
}

constexpr bool IsControl(char32_t c) noexcept {
    return c < 0x20 || c == 0x7f;
}

/// Decoding one of these in a host would make the URL name another host.
constexpr bool MustStayEscapedInHost(char32_t c) noexcept {
    return IsControl(c) || IsOneOf(c, " #%/:?@[\\]");
}

}  // namespace wirehub::url_normalizer
