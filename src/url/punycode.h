#pragma once

#include <span>
#include <string_view>

namespace wirehub::url_normalizer {

enum class PunycodeStatus { kSuccess = 0, kBadInput = 1, kBigOutput = 2, kOverflow = 3 };

// RFC 3492, for one label without its "xn--". On success `output` is shortened to what was written.

PunycodeStatus punycode_encode(std::u32string_view input, std::span<char>& output) noexcept;
PunycodeStatus punycode_decode(std::string_view input, std::span<char32_t>& output) noexcept;

}  // namespace wirehub::url_normalizer
