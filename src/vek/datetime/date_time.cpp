/*
 * Turns Unix seconds and the system clock into a DateTime, and a DateTime into calendar fields or
 * ISO 8601 text. A DateTime has a calendar date while its ticks fit a signed 64-bit integer; for
 * larger ones ToBrokenDownTime throws and the stream operator prints a fixed word. Both leave the
 * arithmetic to BreakDown.
 */
#include "vek/datetime/date_time.h"

#include <limits>

#include "vek/trace/to_text.h"

namespace vek::datetime {
namespace {

namespace chrono = std::chrono;
using text::ZeroPadded;

// Rounded toward zero, so that this many seconds, of either sign, still fit a TimeSpan.
constexpr std::int64_t kLargestUnixTime = chrono::duration_cast<chrono::seconds>(TimeSpan::max()).count();
constexpr chrono::sys_days kFirstDay = chrono::year(1601) / chrono::January / 1;

constexpr bool HasCalendarDate(DateTime time) noexcept {
    return time.ticks <= std::numeric_limits<std::int64_t>::max();
}

// Needs HasCalendarDate(time). Whole days give the date and the remainder gives the clock, cut
// down to milliseconds. 0 ticks give 1601-01-01 00:00:00.000 with month 0, dayOfYear 0 and
// dayOfWeek 1, a Monday; offset stays zero.
BrokenDownTime BreakDown(DateTime time) noexcept {
    const TimeSpan sinceFirstDay(time.ticks);
    const auto days = chrono::floor<chrono::days>(sinceFirstDay);
    const chrono::year_month_day date(kFirstDay + days);
    const chrono::hh_mm_ss clock(chrono::floor<chrono::milliseconds>(sinceFirstDay - days));
    const auto dayOfYear = chrono::sys_days(date) - chrono::sys_days(date.year() / chrono::January / 1);
    const auto field = [](auto value) { return static_cast<std::uint16_t>(value); };
    return {.year = field(static_cast<int>(date.year())),
            .month = field(static_cast<unsigned>(date.month()) - 1),
            .day = field(static_cast<unsigned>(date.day())),
            .hour = field(clock.hours().count()),
            .minute = field(clock.minutes().count()),
            .second = field(clock.seconds().count()),
            .millisecond = field(clock.subseconds().count()),
            .dayOfYear = field(dayOfYear.count()),
            .dayOfWeek = field(chrono::weekday(date).c_encoding())};
}

}  // namespace

DateTime GetSystemTimeAsFileTime() noexcept {
    return kUnixEpoch + chrono::duration_cast<TimeSpan>(chrono::system_clock::now().time_since_epoch());
}

DateTime FileTimeFromUnixTime(std::int64_t seconds) {
    // Must come before the sum, where the seconds are multiplied into TimeSpan units and could
    // overflow.
    if (seconds < -kLargestUnixTime || seconds > kLargestUnixTime)
        throw TimeSystemError(kInvalidArgument, "Invalid timestamp: epoch");
    return kUnixEpoch + chrono::seconds(seconds);
}

BrokenDownTime ToBrokenDownTime(DateTime time) {
    if (!HasCalendarDate(time))
        throw TimeSystemError(kInvalidArgument,
                              trace::ToText("Cannot convert a file time to system time format: ", time.ticks));
    return BreakDown(time);
}

trace::Stream& WriteIso8601(trace::Stream& stream, const BrokenDownTime& time) noexcept {
    stream << ZeroPadded(time.year, 4) << '-' << ZeroPadded(time.month + 1, 2) << '-' << ZeroPadded(time.day, 2) << 'T'
           << ZeroPadded(time.hour, 2) << ':' << ZeroPadded(time.minute, 2) << ':' << ZeroPadded(time.second, 2) << '.'
           << ZeroPadded(time.millisecond, 3);
    if (time.offset == TimeSpan::zero())
        return stream << 'Z';
    const chrono::hh_mm_ss zone(time.offset);
    // hh_mm_ss holds the absolute value, so the sign is written apart: minus 5 h 30 min gives
    // "-05:30". The fields above are printed as they stand, not shifted by the offset.
    return stream << (zone.is_negative() ? '-' : '+') << ZeroPadded(zone.hours().count() % 24, 2) << ':'
                  << ZeroPadded(zone.minutes().count(), 2);
}

trace::Stream& operator<<(trace::Stream& stream, DateTime time) noexcept {
    return HasCalendarDate(time) ? WriteIso8601(stream, BreakDown(time)) : stream << "InvalidDateTime";
}

}  // namespace vek::datetime
