#pragma once

#include <chrono>

namespace platform {

/// The moment at which the machine's clocks show `time`, by the zone's rules for that date.
std::chrono::sys_seconds LocalTimeToUtc(std::chrono::local_seconds time) noexcept;

}  // namespace platform
