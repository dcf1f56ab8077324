/*
 * Decodes text one character at a time, copying what a terminal can show and spelling out the rest
 * in hexadecimal.
 */
#include "cli/printable.h"

#include <algorithm>

#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

// The second range is DEL and the C1 controls: U+0085 arrives as two valid bytes and leaves as
// "\xc2\x85".
constexpr bool IsControl(char32_t c) noexcept {
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string shown;
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t used = vek::text::DecodeUtf8(text, c);
        if (used != 0 && !IsControl(c) && c != '\\') {
            shown += text.substr(0, used);
        } else {
            constexpr std::string_view kDigits = "0123456789abcdef";
            for (const auto byte : vek::AsBytes(text.substr(0, std::max<std::size_t>(used, 1))))
                shown.append("\\x").append(1, kDigits[byte >> 4]).append(1, kDigits[byte & 0xf]);
        }
        // An undecodable byte has a length of 0; counting it as 1 keeps the loop moving.
        text.remove_prefix(std::max<std::size_t>(used, 1));
    }
    return shown;
}

}  // namespace wirehub::cli
