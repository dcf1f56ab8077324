#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace vek::datetime {

/// A length of time in the units of DateTime: 100 nanoseconds.
using TimeSpan = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

/// A point in time: 100-nanosecond intervals since 1601-01-01 00:00 UTC.
struct DateTime {
    std::uint64_t ticks = 0;

    auto operator<=>(const DateTime&) const = default;

    constexpr DateTime operator+(TimeSpan span) const noexcept { return {ticks + span.count()}; }
    constexpr DateTime operator-(TimeSpan span) const noexcept { return {ticks - span.count()}; }
    constexpr TimeSpan operator-(DateTime earlier) const noexcept { return TimeSpan(ticks - earlier.ticks); }
};

inline constexpr DateTime kInvalidDateTime{~std::uint64_t{0}};
inline constexpr DateTime kUnixEpoch{116'444'736'000'000'000};

}  // namespace vek::datetime
