#pragma once

#include <vek/containers.h>

#include <algorithm>
#include <charconv>
#include <concepts>

namespace vek::text {

/// Where the fill goes: after the text, between its prefix and its digits, or before it.
enum class Alignment : std::int32_t { kLeft = -1, kInternal = 0, kRight = 1 };

struct FormatOptions {
    std::uint32_t width = 0;
    std::uint32_t base = 10;
    std::int32_t precision = -1;  ///< The most characters of a text; negative for all.
    Alignment alignment = Alignment::kRight;
    char fill = ' ';
    bool showBase = false;
};

/// A number or a narrow text, and how to write it.
template <class T>
struct Formatted {
    T value;
    FormatOptions options;
};

template <class T>
Formatted(T, FormatOptions) -> Formatted<T>;

template <std::integral T>
constexpr Formatted<T> ZeroPadded(T number, std::uint32_t width) noexcept {
    return {number, {.width = width, .fill = '0'}};
}

/// Hands the pieces of a padded field to `write`, which takes a string_view_t.
void WritePadded(auto write, const FormatOptions& options, string_view_t prefix, string_view_t body) {
    const auto padIf = [&](Alignment alignment) {
        for (std::size_t size = prefix.size() + body.size(); options.alignment == alignment && size < options.width;
             ++size)
            write(string_view_t(&options.fill, 1));
    };
    padIf(Alignment::kRight);
    write(prefix);
    padIf(Alignment::kInternal);
    write(body);
    padIf(Alignment::kLeft);
}

/// A negative number has a sign in base 10, and shows its bits in any other.
template <std::integral T>
void Format(auto write, const Formatted<T>& number) {
    const FormatOptions& options = number.options;
    auto magnitude = static_cast<std::make_unsigned_t<decltype(+number.value)>>(number.value);
    string_view_t prefix = !options.showBase ? "" : options.base == 16 ? "0x" : options.base == 8 ? "0" : "";
    if constexpr (std::is_signed_v<T>) {
        if (number.value < 0 && options.base == 10) {
            prefix = "-";
            magnitude = 0 - magnitude;
        }
    }
    char digits[64];
    char* end =
        std::to_chars(digits, std::end(digits), magnitude, static_cast<int>(std::clamp(options.base, 2u, 36u))).ptr;
    WritePadded(write, options, prefix, {digits, end});
}

template <std::convertible_to<string_view_t> T>
void Format(auto write, const Formatted<T>& text) {
    const std::size_t most = text.options.precision < 0 ? string_view_t::npos : text.options.precision;
    WritePadded(write, text.options, {}, string_view_t(text.value).substr(0, most));
}

/// Appends a number to a narrow or wide string.
template <class String, std::integral T>
void AppendNumber(String& out, T number, const FormatOptions& options = {}) {
    Format([&out](string_view_t piece) { out.append(piece.begin(), piece.end()); }, Formatted{number, options});
}

}  // namespace vek::text
