#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

/// A request that the server has not processed, because it refused the stream or went away before it (RFC 9113, 8.7),
/// is sent again on both stacks alike.
namespace wirehub::http::refused_requests {

/// How often a request goes again after refusals that count: those of a server that is busy. A server that ends its
/// connections after a number of requests, and so refuses those beyond them, is served again at once.
inline constexpr std::uint32_t kMostAttempts = 8;

/// The pause before an attempt after `refusals` counted ones: none after the first, then from 50 ms doubling up to a
/// second, so that a server that refuses for a while has seconds in all to recover.
constexpr std::chrono::milliseconds PauseAfter(std::uint32_t refusals) noexcept {
    constexpr std::chrono::milliseconds kFirstPause{50};
    constexpr std::chrono::milliseconds kLongestPause{1000};
    constexpr std::uint32_t kMostDoublings = 5;
    if (refusals <= 1)
        return {};
    return std::min<std::chrono::milliseconds>(kFirstPause * (1U << std::min(refusals - 2, kMostDoublings)),
                                               kLongestPause);
}

}  // namespace wirehub::http::refused_requests
