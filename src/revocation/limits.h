#pragma once

#include <cstddef>
#include <cstdint>

#include <vek/result.h>

namespace wirehub::revocation {

/// What the host's storage and the file system answer for a value that is not there.
constexpr bool IsCacheMiss(vek::result_t result) noexcept {
    return result == vek::kNotFound || result == vek::kFileNotFound;
}

/// The largest answers taken: an OCSP answer is a few kilobytes; the longest lists in use run to tens of megabytes.
inline constexpr std::uint64_t kMostOcspResponseBytes = 1 << 20;
inline constexpr std::uint64_t kMostCrlBytes = std::uint64_t{256} << 20;

/// The largest value read back from the host's storage: an OCSP answer with its record, or an index, whose thousand
/// items are far smaller. Anything larger was not written by the cache, and is set aside unread.
inline constexpr std::uint64_t kMostStoredValueBytes = kMostOcspResponseBytes + (64 << 10);

/// The longest ETag kept. Those in use are a few dozen bytes; a longer one is not kept, or a full index would grow past
/// what is read back.
inline constexpr std::size_t kMostEtagBytes = 256;

}  // namespace wirehub::revocation
