/*
 * Turns the text of the two ASN.1 time types into a DateTime in UTC. The entry points differ only
 * in the number of year digits. TimeParser reads the fields in its constructor and notes a
 * malformed text in m_result; Convert returns that code or checks the date and joins the fields.
 */
#include "revocation/der/der_time.h"

#include <optional>

#include "platform/time_zone.h"
#include "vek/datetime/date_time.h"
#include "vek/text/parse_number.h"
#include "vek/trace/to_text.h"

namespace wirehub::revocation {
namespace {

namespace chrono = std::chrono;
using vek::result_t;

constexpr int kFirstYear = 1601;
constexpr int kFirstShortYear = 1950;

/// Reads a time from left to right. The first failure sticks, and what is read after it means nothing.
class TimeParser {
public:
    TimeParser(vek::string_view_t text, std::size_t yearDigits) : m_rest(text) {
        m_year = Number(yearDigits);
        // Two digits cover 1950 to 2049: 49 would be 1949 and so becomes 2049, while 50 stays
        // 1950.
        if (yearDigits == 2)
            m_year += m_year + 1900 < kFirstShortYear ? 2000 : 1900;
        m_month = Number(2);
        // Month 0 is reported as malformed text, whereas month 13 gets through here and makes
        // Convert throw.
        Require(m_month != 0, vek::kInvalidArgument);
        m_day = Number(2);
        m_hour = Number(2);
        m_minute = Number(2);
        // A zone may follow the minutes directly, in which case the seconds stay 0.
        if (!ReadZone())
            ReadSeconds();
    }

    result_t Convert(vek::datetime::DateTime& time) const {
        // This must come before the calendar check, which would otherwise throw over fields that
        // were not properly read.
        if (vek::Failed(m_result))
            return m_result;
        const chrono::year_month_day date{chrono::year(m_year), chrono::month(m_month), chrono::day(m_day)};
        // Hour 24 and the leap second 60 are refused too.
        if (!date.ok() || m_year < kFirstYear || m_hour >= 24 || m_minute >= 60 || m_second >= 60)
            throw vek::datetime::TimeSystemError(vek::kInvalidArgument,
                                                 "Cannot convert system time to file time: " + Describe());

        const chrono::local_seconds shown =
            chrono::local_days(date) + chrono::hours(m_hour) + chrono::minutes(m_minute) + chrono::seconds(m_second);
        // The offset is how far the shown time runs ahead, so it is subtracted: 12:00 at +0200 is
        // 10:00 UTC.
        const chrono::seconds utc =
            m_zone ? shown.time_since_epoch() - *m_zone : platform::LocalTimeToUtc(shown).time_since_epoch();
        time = vek::datetime::kUnixEpoch + utc + chrono::microseconds(m_microsecond);
        return vek::kOk;
    }

private:
    void ReadSeconds() noexcept {
        m_second = Number(2);
        if (ReadZone() || !Skip('.'))
            return;
        Require(!m_rest.empty(), vek::kBufferTooSmall);
        // The first digit counts tenths: ".25" adds 200,000 and 50,000 microseconds. After six
        // digits the weight is 0, so further digits are consumed without effect.
        for (int weight = 100'000; !m_rest.empty() && vek::text::IsDigit(m_rest.front()); weight /= 10)
            m_microsecond += weight * Number(1);
        Require(m_rest.empty() || ReadZone(), vek::kInvalidArgument);
    }

    bool ReadZone() noexcept {
        if (Skip('Z')) {
            m_zone = chrono::minutes(0);
        } else if (const bool ahead = Skip('+'); ahead || Skip('-')) {
            const chrono::hours hours(Number(2));
            // The sign covers hours and minutes together: -0130 is -90 minutes. The hours are read
            // in a statement of their own because reading moves the cursor.
            m_zone = (hours + chrono::minutes(Number(2))) * (ahead ? 1 : -1);
        }
        return m_zone.has_value();
    }

    int Number(std::size_t digits) noexcept {
        const vek::string_view_t field = m_rest.substr(0, digits);
        const auto number = vek::text::ParseUInt16(field);
        m_rest.remove_prefix(field.size());
        // The length is tested before the digits, since the first failure is the one kept: a text
        // that ends early must be told from a malformed one.
        Require(field.size() == digits, vek::kBufferTooSmall);
        Require(static_cast<bool>(number), vek::kInvalidArgument);
        return number.value;
    }

    bool Skip(char expected) noexcept {
        const bool found = m_rest.starts_with(expected);
        m_rest.remove_prefix(found ? 1 : 0);
        return found;
    }

    // Reading goes on after a failure, so the readers must cope with a text that is already used
    // up.
    void Require(bool condition, result_t failure) noexcept {
        if (!condition && vek::Succeeded(m_result))
            m_result = failure;
    }

    vek::string_t Describe() const {
        using vek::text::ZeroPadded;
        return vek::trace::ToText(ZeroPadded(m_year, 4), '-', ZeroPadded(m_month, 2), '-', ZeroPadded(m_day, 2), ' ',
                                  ZeroPadded(m_hour, 2), ':', ZeroPadded(m_minute, 2), ':', ZeroPadded(m_second, 2),
                                  '.', ZeroPadded(m_microsecond / 1000, 3));
    }

    vek::string_view_t m_rest;
    result_t m_result = vek::kOk;
    int m_year = 0;
    int m_month = 0;
    int m_day = 0;
    int m_hour = 0;
    int m_minute = 0;
    int m_second = 0;
    int m_microsecond = 0;
    std::optional<chrono::minutes> m_zone;  ///< Ahead of UTC; empty for local time.
};

}  // namespace

result_t ParseUtcTime(vek::string_view_t text, vek::datetime::DateTime& time) {
    return TimeParser(text, 2).Convert(time);
}

result_t ParseGeneralizedTime(vek::string_view_t text, vek::datetime::DateTime& time) {
    return TimeParser(text, 4).Convert(time);
}

}  // namespace wirehub::revocation
