#pragma once

#include <vek/date_time.h>

#include "vek/error/exception.h"
#include "vek/trace/stream.h"

namespace vek::datetime {

class TimeSystemError : public SystemException {
public:
    using SystemException::SystemException;
};

struct BrokenDownTime {
    std::uint16_t year = 0;
    std::uint16_t month = 0;  ///< 0 for January.
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;
    std::uint16_t dayOfYear = 0;  ///< 0 for 1 January.
    std::uint16_t dayOfWeek = 0;  ///< 0 for Sunday.
    TimeSpan offset{};            ///< From UTC.
};

DateTime GetSystemTimeAsFileTime() noexcept;

/// Throws TimeSystemError for a time that a DateTime cannot hold.
DateTime FileTimeFromUnixTime(std::int64_t seconds);

constexpr std::int64_t UnixTimeFromFileTime(DateTime time) noexcept {
    return std::chrono::duration_cast<std::chrono::seconds>(time - kUnixEpoch).count();
}

/// Throws TimeSystemError for a time with its top bit set.
BrokenDownTime ToBrokenDownTime(DateTime time);

trace::Stream& WriteIso8601(trace::Stream& stream, const BrokenDownTime& time) noexcept;

/// ISO 8601, or "InvalidDateTime" for a time that has no calendar date.
trace::Stream& operator<<(trace::Stream& stream, DateTime time) noexcept;

}  // namespace vek::datetime
