#include "vek/text/utf.h"

#include <algorithm>
#include <bit>
#include <typeinfo>

namespace vek::text {
namespace {

constexpr char32_t kFirstHighSurrogate = 0xd800;
constexpr char32_t kFirstLowSurrogate = 0xdc00;
constexpr char32_t kLastSurrogate = 0xdfff;
constexpr char32_t kFirstSupplementary = 0x10000;

/// Indexed by the length of a UTF-8 sequence.
constexpr std::array<char32_t, 5> kSmallestCodePoint = {0, 0, 0x80, 0x800, kFirstSupplementary};

bool IsContinuation(char byte) noexcept {
    return (byte & 0xc0) == 0x80;
}

/// The length that a first byte announces, or 0 when no sequence starts with it.
std::size_t SequenceLength(char first) noexcept {
    const int ones = std::countl_one(static_cast<unsigned char>(first));
    return ones == 0 ? 1 : ones >= 2 && ones <= 4 ? ones : 0;
}

std::size_t DecodeUtf8Replacing(string_view_t text, char32_t& codePoint) noexcept {
    if (const std::size_t used = DecodeUtf8(text, codePoint))
        return used;
    codePoint = kReplacementCharacter;
    const std::size_t announced = std::min(SequenceLength(text.front()), text.size());
    std::size_t used = 1;
    while (used < announced && IsContinuation(text[used]))
        ++used;
    return used;
}

std::size_t DecodeUtf16Replacing(wstring_view_t text, char32_t& codePoint) noexcept {
    const std::size_t used = DecodeUtf16(text, codePoint);
    if (IsSurrogate(codePoint))
        codePoint = kReplacementCharacter;
    return used;
}

/// Measures, allocates once and converts. Returns false, with `out` untouched, when the text does not decode.
template <auto Decode, auto Encode, class View, class String>
bool Transcode(View text, String& out) {
    char32_t codePoint = 0;
    std::size_t length = 0;
    for (View rest = text; !rest.empty();) {
        const std::size_t used = Decode(rest, codePoint);
        if (used == 0)
            return false;
        length += Encode(codePoint).size;
        rest.remove_prefix(used);
    }
    out.resize(length);
    for (auto position = out.begin(); !text.empty();) {
        text.remove_prefix(Decode(text, codePoint));
        position = std::ranges::copy(Encode(codePoint).View(), position).out;
    }
    return true;
}

template <auto Decode, auto Encode, class View, class String>
result_t TranscodeValidating(View text, String& out) noexcept {
    try {
        return Transcode<Decode, Encode>(text, out) ? kOk : kInvalidArgument;
    } catch (...) {
        return kOutOfMemory;
    }
}

}  // namespace

EncodedCodePoint<char> EncodeUtf8(char32_t codePoint) noexcept {
    if (codePoint > kLargestCodePoint)
        return {};
    if (codePoint < kSmallestCodePoint[2])
        return {{static_cast<char>(codePoint)}, 1};

    EncodedCodePoint<char> encoded;
    encoded.size = codePoint < kSmallestCodePoint[3] ? 2 : codePoint < kSmallestCodePoint[4] ? 3 : 4;
    for (std::size_t i = encoded.size - 1; i > 0; --i, codePoint >>= 6)
        encoded.units[i] = static_cast<char>(0x80 | (codePoint & 0x3f));
    encoded.units[0] = static_cast<char>((0xff00 >> encoded.size) | codePoint);
    return encoded;
}

EncodedCodePoint<char16_t> EncodeUtf16(char32_t codePoint) noexcept {
    if (codePoint > kLargestCodePoint)
        return {};
    if (codePoint < kFirstSupplementary)
        return {{static_cast<char16_t>(codePoint)}, 1};
    codePoint -= kFirstSupplementary;
    return {{static_cast<char16_t>(kFirstHighSurrogate | (codePoint >> 10)),
             static_cast<char16_t>(kFirstLowSurrogate | (codePoint & 0x3ff))},
            2};
}

std::size_t DecodeUtf8(string_view_t text, char32_t& codePoint) noexcept {
    const std::size_t length = text.empty() ? 0 : SequenceLength(text.front());
    if (length == 0 || length > text.size())
        return 0;
    codePoint = static_cast<unsigned char>(text.front()) & (0xff >> length);
    for (const char byte : text.substr(1, length - 1)) {
        if (!IsContinuation(byte))
            return 0;
        codePoint = (codePoint << 6) | (byte & 0x3f);
    }
    return codePoint >= kSmallestCodePoint[length] && codePoint <= kLargestCodePoint ? length : 0;
}

std::size_t DecodeUtf16(wstring_view_t text, char32_t& codePoint) noexcept {
    if (text.empty())
        return 0;
    codePoint = text[0];
    const bool high = codePoint >= kFirstHighSurrogate && codePoint < kFirstLowSurrogate;
    if (!high || text.size() < 2 || text[1] < kFirstLowSurrogate || text[1] > kLastSurrogate)
        return 1;
    codePoint = kFirstSupplementary + ((codePoint - kFirstHighSurrogate) << 10) + (text[1] - kFirstLowSurrogate);
    return 2;
}

result_t ConvertUtf8ToUtf16(string_view_t text, wstring_t& out) noexcept {
    return TranscodeValidating<DecodeUtf8, EncodeUtf16>(text, out);
}

result_t ConvertUtf16ToUtf8(wstring_view_t text, string_t& out) noexcept {
    return TranscodeValidating<DecodeUtf16, EncodeUtf8>(text, out);
}

wstring_t ToWide(string_view_t text) {
    wstring_t out;
    if (!Transcode<DecodeUtf8, EncodeUtf16>(text, out))
        throw std::bad_cast();
    return out;
}

string_t Utf16ToUtf8(wstring_view_t text, const AllocatorRef& allocator) {
    string_t out(allocator);
    Transcode<DecodeUtf16Replacing, EncodeUtf8>(text, out);
    return out;
}

wstring_t Utf8ToUtf16(string_view_t text, const AllocatorRef& allocator) {
    wstring_t out(allocator);
    Transcode<DecodeUtf8Replacing, EncodeUtf16>(text, out);
    return out;
}

CompactString SecretToUtf8(wstring_view_t text) {
    CompactString out;
    Transcode<DecodeUtf16Replacing, EncodeUtf8>(text, out);
    return out;
}

CompactString16 SecretToUtf16(string_view_t text) {
    CompactString16 out;
    Transcode<DecodeUtf8Replacing, EncodeUtf16>(text, out);
    return out;
}

}  // namespace vek::text
