/*
 * Rewrites one URL component from left to right, a plain character or an escaped UTF-8 sequence at
 * a time. DecodeEscape says how much to take and whether it may be decoded; plain characters go
 * through AppendLiteral, which applies the plus and case rules, and all output but a rewritten
 * space or plus passes AppendGuarded, which escapes what must not stand bare. The only shared
 * state is the case tables, built on first use.
 */
#include "url/character_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

#include "platform/letter_case.h"
#include "url/escapes.h"
#include "vek/text/utf.h"

namespace wirehub::url_normalizer {
namespace {

using Folding = CharacterRules::Folding;
using Plus = CharacterRules::Plus;

/// The lower-case forms of a range of units.
template <char16_t First, char16_t Last>
class CaseTable {
public:
    CaseTable() noexcept {
        std::iota(m_lower.begin(), m_lower.end(), First);
        platform::ToLowerCase(m_lower);
    }

    /// A unit outside the range stays as it is.
    char16_t operator()(char16_t c) const noexcept {
        // A unit below First gives a negative difference, which becomes a huge index and fails the
        // same test as one above Last.
        const auto index = static_cast<std::size_t>(c - First);
        return index < m_lower.size() ? m_lower[index] : c;
    }

private:
    std::array<char16_t, Last - First + 1> m_lower;
};

char16_t ToLower(char16_t c) noexcept {
    if (c < 0x80)
        return vek::text::ToLowerAscii(c);
    static const CaseTable<0x0000, 0x2cf2> alphabets;
    static const CaseTable<0xa640, 0xa7aa> extensions;
    static const CaseTable<0xff21, 0xff3a> fullWidth;
    // The ranges do not overlap, and each table passes on what lies outside its own.
    return fullWidth(extensions(alphabets(c)));
}

bool MustStayEscaped(char32_t c, const CharacterRules& rules) noexcept {
    // Decoding "%26" or "%3D" would add a delimiter, and decoding the "%25" of "%2541" would make
    // a new escape, "%41".
    return IsControl(c) || IsOneOf(c, "#%&=?") || vek::text::IsSurrogate(c) ||
           (rules.strict && IsOneOf(c, " !\"$'()*+,/:;<>@[]")) || (rules.host && MustStayEscapedInHost(c));
}

struct Escape {
    std::size_t length;
    // Empty when the units are to be kept in their escaped form.
    std::optional<char16_t> decoded;
};

/// Reads the escaped UTF-8 sequence that `text` starts with. One of four bytes is never decoded.
Escape DecodeEscape(vek::wstring_view_t text, const CharacterRules& rules) noexcept {
    const auto first = ReadEscape(text);
    if (!first)
        return {1};
    // The leading ones of the first byte give the length of the sequence: 0xE2 has three, so
    // "%E2%82%AC" is read as nine units and becomes U+20AC. Other counts are taken as a single
    // byte.
    const int ones = std::countl_one(*first);
    const std::size_t count = ones >= 2 && ones <= 4 ? ones : 1;
    const std::size_t length = count * kEscapeLength;
    // Four bytes encode a character beyond one UTF-16 unit, and would not fit in the array below.
    if (length > text.size() || count == 4)
        return {std::min(length, text.size())};

    char bytes[3];
    for (std::size_t index = 0; index < count; ++index)
        bytes[index] = static_cast<char>(ReadEscape(text.substr(index * kEscapeLength)).value_or(0));
    // A missing escape has left a 0, which cannot continue a sequence, so decoding fails and the
    // text stays as it is.
    char32_t c = 0;
    if (vek::text::DecodeUtf8({bytes, count}, c) == 0 || MustStayEscaped(c, rules))
        return {length};
    return {length, static_cast<char16_t>(c)};
}

/// A NUL is never written as it is: a reader in C would take it for the end of the URL.
void AppendGuarded(char16_t c, const CharacterRules& rules, vek::wstring_t& out) {
    if ((rules.strict && IsOneOf(c, "\"<>")) || (rules.host ? IsControl(c) : c == 0))
        AppendEscape(out, static_cast<std::uint8_t>(c),
                     rules.folding == Folding::kNone ? HexCase::kUpper : HexCase::kLower);
    else
        out += c;
}

void AppendLiteral(char16_t c, const CharacterRules& rules, vek::wstring_t& out) {
    if (rules.plus != Plus::kKeep && (c == '+' || c == ' '))
        out += rules.plus == Plus::kToSpace ? u" " : u"%20";
    else
        AppendGuarded(rules.folding == Folding::kAll ? ToLower(c) : c, rules, out);
}

}  // namespace

void FoldCase(vek::wstring_t& text) noexcept {
    std::ranges::transform(text, text.begin(), ToLower);
}

void AppendRewritten(vek::wstring_view_t text, const CharacterRules& rules, vek::wstring_t& out) {
    while (!text.empty()) {
        // The length is at least 1 and never more than what is left, so the loop ends. `text` must
        // not view `out`, which may move as it grows.
        const Escape escape = text.front() == '%' ? DecodeEscape(text, rules) : Escape{1};
        if (text.front() != '%') {
            AppendLiteral(text.front(), rules, out);
        } else if (escape.decoded) {
            // Bypasses the plus rule: "%2B", where it may be decoded, stays a plus and does not
            // turn into a space.
            AppendGuarded(*escape.decoded, rules, out);
        } else {
            for (const char16_t c : text.substr(0, escape.length))
                AppendGuarded(rules.folding == Folding::kNone ? c : ToLower(c), rules, out);
        }
        text.remove_prefix(escape.length);
    }
}

}  // namespace wirehub::url_normalizer
