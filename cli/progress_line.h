#pragma once

#include <wirehub/http_types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace wirehub::cli {

/// The line that a terminal shows while a request runs, such as
/// "received 82.0 MiB of 300.0 MiB (27%), 41.0 MiB/s, 5 s left". Each body that has begun has its part: how much has
/// come, of how much and what share when the size is known, how fast it comes now, and how long the rest will take.
class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;

    /// The line at `now`, from the request's progress then, cut below `columns`: a line that filled the terminal's
    /// width would wrap, and the next could not clear it. Each call comes later than the one before.
    std::string Update(const HttpProgressInfo& progress, Clock::time_point now, std::size_t columns);

private:
    /// One body's bytes over the last few seconds, for its rate.
    class Direction {
    public:
        explicit Direction(const char* name) : m_name(name) {}

        /// Empty while nothing has gone.
        std::string Update(std::uint64_t done, std::uint64_t total, Clock::time_point now);

    private:
        struct Sample {
            Clock::time_point time;
            std::uint64_t bytes;
        };

        const char* m_name;
        std::deque<Sample> m_samples;
    };

    Direction m_sent{"sent"};
    Direction m_received{"received"};
};

/// "512 B", "1.5 KiB", "300.0 MiB", "2.0 GiB".
std::string FormatBytes(double bytes);

/// "45 s", "3 min 20 s", "2 h 5 min".
std::string FormatDuration(std::uint64_t seconds);

}  // namespace wirehub::cli
