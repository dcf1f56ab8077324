/*
 * Converts local time to UTC by splitting it into calendar fields that mktime then reads as local
 * time.
 */
#include "platform/time_zone.h"

#include <ctime>

namespace platform {

std::chrono::sys_seconds LocalTimeToUtc(std::chrono::local_seconds time) noexcept {
    const std::time_t seconds = time.time_since_epoch().count();
    std::tm fields{};
    ::gmtime_r(&seconds, &fields);
    // A negative value makes mktime decide whether summer time applies.
    fields.tm_isdst = -1;
    return std::chrono::sys_seconds(std::chrono::seconds(std::mktime(&fields)));
}

}  // namespace platform
