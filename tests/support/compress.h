#pragma once

#include <string>
#include <string_view>

namespace wirehub::test {

/// The window bits of zlib's deflateInit2 that choose the wrapper around the stream.
inline constexpr int kGzip = 31;
inline constexpr int kZlib = 15;
inline constexpr int kRawDeflate = -15;

/// Deflates `text` in one go, in the wrapper that `windowBits` chooses.
std::string Compress(std::string_view text, int windowBits);

}  // namespace wirehub::test
