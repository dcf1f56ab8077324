#include "vek/text/base64.h"

#include <algorithm>
#include <stdexcept>

namespace vek::text {
namespace {

constexpr string_view_t kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPadding = 64;
constexpr std::uint8_t kForeign = 65;
constexpr std::size_t kGroupBytes = 3;
constexpr std::size_t kGroupCharacters = 4;

std::uint8_t Base64CharToValue(char c) noexcept {
    const std::size_t value = kAlphabet.find(c);
    return value != string_view_t::npos ? static_cast<std::uint8_t>(value) : c == '=' ? kPadding : kForeign;
}

template <class String>
String Encode(bytes_view_t bytes) {
    String text;
    text.reserve((bytes.size() + kGroupBytes - 1) / kGroupBytes * kGroupCharacters);
    while (!bytes.empty()) {
        const std::size_t count = std::min(bytes.size(), kGroupBytes);
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < count; ++i)
            bits |= bytes[i] << (16 - 8 * i);
        for (std::size_t i = 0; i < kGroupCharacters; ++i)
            text += i <= count ? kAlphabet[(bits >> (18 - 6 * i)) & 0x3f] : '=';
        bytes = bytes.subspan(count);
    }
    return text;
}

/// Walks over the characters that count.
class DecodeCursor {
public:
    DecodeCursor(string_view_t text, Base64Leniency leniency) noexcept : m_rest(text), m_leniency(leniency) {
        SkipIgnored();
    }

    bool AtEnd() const noexcept { return m_rest.empty(); }

    std::uint8_t Take() noexcept {
        const std::uint8_t value = Base64CharToValue(m_rest.front());
        m_rest.remove_prefix(1);
        SkipIgnored();
        return value;
    }

private:
    void SkipIgnored() noexcept {
        for (; !m_rest.empty(); m_rest.remove_prefix(1)) {
            const std::uint8_t value = Base64CharToValue(m_rest.front());
            if (!(value == kPadding && m_leniency.optionalPadding) && !(value == kForeign && m_leniency.skipForeign))
                return;
        }
    }

    string_view_t m_rest;
    const Base64Leniency m_leniency;
};

void DecodeGroup(DecodeCursor& cursor, bool optionalPadding, bytes_t& bytes) {
    std::uint32_t bits = 0;
    std::size_t taken = 0;
    std::size_t sextets = 0;
    for (; taken < kGroupCharacters && !cursor.AtEnd(); ++taken) {
        const std::uint8_t value = cursor.Take();
        if (value == kForeign || (value == kPadding ? taken < 2 : sextets != taken))
            throw bad_base64_character_exception();
        if (value != kPadding)
            bits |= value << (18 - 6 * sextets++);
    }
    if (taken == 1 || (taken < kGroupCharacters && !optionalPadding))
        throw std::out_of_range("Base64 encoded sequence unexpectedly ended after byte " + std::to_string(taken - 1));
    if (sextets != taken && !cursor.AtEnd())
        throw std::out_of_range("Base64 encoded sequence unexpectedly continues after padding characters!");
    for (std::size_t i = 0; i + 1 < sextets; ++i)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (16 - 8 * i)));
}

}  // namespace

string_t EncodeBase64(bytes_view_t bytes) {
    return Encode<string_t>(bytes);
}

CompactString EncodeSecretBase64(bytes_view_t bytes) {
    return Encode<CompactString>(bytes);
}

bytes_t DecodeBase64(string_view_t text, Base64Leniency leniency) {
    bytes_t bytes;
    bytes.reserve((text.size() / kGroupCharacters + 1) * kGroupBytes);
    for (DecodeCursor cursor(text, leniency); !cursor.AtEnd();)
        DecodeGroup(cursor, leniency.optionalPadding, bytes);
    return bytes;
}

}  // namespace vek::text
