#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

namespace wirehub::tasks {

using Clock = std::chrono::steady_clock;

/// A time limit in milliseconds; without a value there is none.
using TimeoutMs = std::optional<std::uint64_t>;

inline Clock::time_point MakeDeadline(std::uint64_t milliseconds) noexcept {
    // Beyond this the clock's nanoseconds would overflow, and "never" would become "now".
    constexpr std::uint64_t kCenturyMs = std::chrono::milliseconds(std::chrono::years(100)).count();
    return Clock::now() + std::chrono::milliseconds(std::min(milliseconds, kCenturyMs));
}

inline std::uint64_t MillisecondsBetween(Clock::time_point from, Clock::time_point to) noexcept {
    return to > from ? std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count() : 0;
}

/// 0 when the deadline has passed.
inline std::uint64_t RemainingMs(Clock::time_point deadline) noexcept {
    return MillisecondsBetween(Clock::now(), deadline);
}

inline std::uint64_t ElapsedMs(Clock::time_point start) noexcept {
    return MillisecondsBetween(start, Clock::now());
}

}  // namespace wirehub::tasks
