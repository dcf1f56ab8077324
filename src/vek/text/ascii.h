#pragma once

#include <vek/containers.h>

#include <algorithm>

namespace vek::text {

constexpr bool IsDigit(char32_t c) noexcept {
    return c >= '0' && c <= '9';
}

constexpr bool IsAlpha(char32_t c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <std::integral Char>
constexpr Char ToLowerAscii(Char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + ('a' - 'A')) : c;
}

template <std::integral Char>
constexpr Char ToUpperAscii(Char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<Char>(c - ('a' - 'A')) : c;
}

inline string_t ToLowerAscii(string_view_t text) {
    string_t lower(text);
    std::ranges::transform(lower, lower.begin(), ToLowerAscii<char>);
    return lower;
}

inline string_t ToUpperAscii(string_view_t text) {
    string_t upper(text);
    std::ranges::transform(upper, upper.begin(), ToUpperAscii<char>);
    return upper;
}

constexpr bool EqualsNoCase(string_view_t left, string_view_t right) noexcept {
    return std::ranges::equal(left, right, {}, ToLowerAscii<char>, ToLowerAscii<char>);
}

constexpr bool EqualsNoCase(wstring_view_t left, wstring_view_t right) noexcept {
    return std::ranges::equal(left, right, {}, ToLowerAscii<char16_t>, ToLowerAscii<char16_t>);
}

constexpr bool StartsWithNoCase(string_view_t text, string_view_t prefix) noexcept {
    return EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool HexDigitValue(char32_t c, std::uint8_t& value) noexcept {
    c = ToLowerAscii(c);
    if (!IsDigit(c) && (c < 'a' || c > 'f'))
        return false;
    value = static_cast<std::uint8_t>(IsDigit(c) ? c - '0' : c - 'a' + 10);
    return true;
}

/// `text` without the given characters at either end.
constexpr string_view_t Trim(string_view_t text, string_view_t characters = " \t") noexcept {
    text.remove_prefix(std::min(text.find_first_not_of(characters), text.size()));
    return text.substr(0, text.find_last_not_of(characters) + 1);
}

}  // namespace vek::text
