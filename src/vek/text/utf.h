#pragma once

#include <vek/containers.h>
#include <vek/result.h>
#include <vek/secret.h>

#include <array>

namespace vek::text {

inline constexpr char32_t kReplacementCharacter = 0xfffd;
inline constexpr char32_t kLargestCodePoint = 0x10ffff;

constexpr bool IsSurrogate(char32_t c) noexcept {
    return c >= 0xd800 && c <= 0xdfff;
}

/// The code units of one code point; none for a value above U+10FFFF.
template <class Char>
struct EncodedCodePoint {
    std::array<Char, 4 / sizeof(Char)> units{};
    std::size_t size = 0;

    std::basic_string_view<Char> View() const noexcept { return {units.data(), size}; }
};

EncodedCodePoint<char> EncodeUtf8(char32_t codePoint) noexcept;
EncodedCodePoint<char16_t> EncodeUtf16(char32_t codePoint) noexcept;

/// Reads the first code point and returns the bytes used: 0 for a cut-off, malformed or overlong sequence.
std::size_t DecodeUtf8(string_view_t text, char32_t& codePoint) noexcept;

/// Reads the first code point and returns the units used. An unpaired surrogate passes as itself.
std::size_t DecodeUtf16(wstring_view_t text, char32_t& codePoint) noexcept;

// The validating conversions give kInvalidArgument for malformed text and kOutOfMemory.

result_t ConvertUtf8ToUtf16(string_view_t text, wstring_t& out) noexcept;
result_t ConvertUtf16ToUtf8(wstring_view_t text, string_t& out) noexcept;

/// As ConvertUtf8ToUtf16, but throws std::bad_cast for malformed text.
wstring_t ToWide(string_view_t text);

// The replacing conversions put U+FFFD in the place of what is malformed.

string_t Utf16ToUtf8(wstring_view_t text, const AllocatorRef& allocator = {});
wstring_t Utf8ToUtf16(string_view_t text, const AllocatorRef& allocator = {});
CompactString SecretToUtf8(wstring_view_t text);
CompactString16 SecretToUtf16(string_view_t text);

}  // namespace vek::text
