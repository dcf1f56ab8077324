/*
 * Converts the labels of host names between Unicode and Punycode, and reads IPv4 addresses in
 * their older spellings. Both conversions run through ConvertLabels, which cuts the host at its
 * full stops, hands each label to one of the two Append functions and joins the results with ".".
 * The result grows in a separate string and replaces the host once the last label has succeeded.
 * ToDnsName puts UTF-8 decoding and case folding in front of the conversion to ASCII.
 */
#include "url/host_name.h"

#include <array>
#include <limits>

#include "url/character_rules.h"
#include "url/punycode.h"
#include "url/utf8_input.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"

namespace wirehub::url_normalizer {
namespace {

constexpr vek::wstring_view_t kAcePrefix = u"xn--";
constexpr vek::wstring_view_t kFullStops = u".\u3002\uff0e\uff61";

/// A code point that a label cannot hold, or that would end it when the name is encoded again: shown, it would name
/// another host than the one that is looked up.
constexpr bool IsForeignToLabel(char32_t codePoint) noexcept {
    // Punycode can carry numbers past the Unicode range, so the upper limit is tested here. The
    // cast to 16 bits comes after the range test, or U+1002E would pass for ".".
    return codePoint > vek::text::kLargestCodePoint || vek::text::IsSurrogate(codePoint) ||
           (codePoint <= 0xffff && kFullStops.find(static_cast<char16_t>(codePoint)) != kFullStops.npos);
}
constexpr std::size_t kLongestLabel = 256;

bool AppendAsciiLabel(vek::wstring_view_t label, vek::wstring_t& out) {
    if (IsAscii(label)) {
        out += label;
        return true;
    }
    // ConvertLabels has already refused labels of more than 256 units, and a code point takes at
    // least one unit, so `count` cannot pass the end.
    std::array<char32_t, kLongestLabel> codePoints;
    std::size_t count = 0;
    while (!label.empty())
        label.remove_prefix(vek::text::DecodeUtf16(label, codePoints[count++]));

    std::array<char, kLongestLabel> room;
    std::span<char> encoded(room);
    if (punycode_encode({codePoints.data(), count}, encoded) != PunycodeStatus::kSuccess)
        return false;
    out.append(kAcePrefix).append(encoded.begin(), encoded.end());
    return true;
}

bool AppendUnicodeLabel(vek::wstring_view_t label, vek::wstring_t& out) {
    if (!HasAcePrefix(label)) {
        out += label;
        return true;
    }
    const std::string encoded(label.begin() + kAcePrefix.size(), label.end());
    std::array<char32_t, kLongestLabel> room;
    std::span<char32_t> decoded(room);
    // The narrowing above would turn U+0161 into "a"; testing the wide label for ASCII first keeps
    // such a label from being decoded as another name.
    if (!IsAscii(label) || punycode_decode(encoded, decoded) != PunycodeStatus::kSuccess)
        return false;
    for (const char32_t codePoint : decoded) {
        if (IsForeignToLabel(codePoint))
            return false;
        out += vek::text::EncodeUtf16(codePoint).View();
    }
    return true;
}

vek::result_t ConvertLabels(vek::wstring_t& host, vek::wstring_view_t fullStops, auto appendLabel) {
    vek::wstring_t converted(host.get_allocator());
    for (vek::wstring_view_t rest = host;; converted += u'.') {
        const vek::wstring_view_t label = rest.substr(0, rest.find_first_of(fullStops));
        if (label.size() > kLongestLabel)
            return vek::kOutOfSpace;
        if (!appendLabel(label, converted))
            return vek::kUnspecifiedError;
        // A host that ends in a full stop leaves an empty last label, so "a." keeps its stop.
        if (label.size() == rest.size())
            break;
        rest.remove_prefix(label.size() + 1);
    }
    host = std::move(converted);
    return vek::kOk;
}

template <class Char>
std::optional<std::uint32_t> ParseIpv4Part(std::basic_string_view<Char> part) noexcept {
    if (part.empty())
        return std::nullopt;
    const bool hexadecimal = part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
    // A lone "0" is read as octal and gives 0, and "08" fails because 8 is no octal digit.
    const std::uint8_t base = hexadecimal ? 16 : part[0] == '0' ? 8 : 10;
    std::uint64_t value = 0;
    for (const Char c : part.substr(hexadecimal ? 2 : 0)) {
        std::uint8_t digit = 0;
        if (!vek::text::HexDigitValue(c, digit) || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

template <class Char>
std::optional<vek::network::IpAddress> ParseIpv4Parts(std::basic_string_view<Char> host) noexcept {
    std::uint32_t address = 0;
    for (int freeBits = 32; freeBits > 0; freeBits -= 8) {
        const std::size_t dot = host.find(Char{'.'});
        const bool last = dot == host.npos;
        const auto part = ParseIpv4Part(host.substr(0, dot));
        // A part before a dot must fit in 8 bits, the last one in the bits still free: in
        // "192.168.257" that is 16 bits, and 257 fills them as 1.1, which gives 192.168.1.1. The
        // shift is done in 64 bits because shifting a 32-bit value by 32 is undefined.
        if (!part || std::uint64_t{*part} >> (last ? freeBits : 8) != 0)
            break;
        if (last)
            return vek::network::IpAddress::FromIpv4(address | *part);
        address |= *part << (freeBits - 8);
        host.remove_prefix(dot + 1);
    }
    return std::nullopt;
}

}  // namespace

bool HasAcePrefix(vek::wstring_view_t label) noexcept {
    return label.size() > kAcePrefix.size() && vek::text::EqualsNoCase(label.substr(0, kAcePrefix.size()), kAcePrefix);
}

vek::result_t ConvertHostToAscii(vek::wstring_t& host) {
    return ConvertLabels(host, kFullStops, AppendAsciiLabel);
}

vek::result_t ConvertHostToUnicode(vek::wstring_t& host) {
    return ConvertLabels(host, u".", AppendUnicodeLabel);
}

vek::string_t ToDnsName(vek::string_view_t host) {
    if (IsAscii(host))
        return vek::string_t(host);
    vek::wstring_t wide;
    if (vek::Failed(ReadUtf8(host, wide)))
        return {};
    // The conversion keeps the case, and a capital and a small letter have different code points
    // and so different Punycode; folding has to come first.
    FoldCase(wide);
    return vek::Succeeded(ConvertHostToAscii(wide)) ? vek::text::Utf16ToUtf8(wide) : vek::string_t();
}

std::optional<vek::network::IpAddress> ParseClassicIpv4(vek::wstring_view_t host) noexcept {
    return ParseIpv4Parts(host);
}

std::optional<vek::network::IpAddress> ParseClassicIpv4(vek::string_view_t host) noexcept {
    return ParseIpv4Parts(host);
}

}  // namespace wirehub::url_normalizer
