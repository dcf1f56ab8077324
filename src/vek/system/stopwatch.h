#pragma once

#include <chrono>
#include <cstdint>

namespace vek::system {

/// Measures the time since it was made.
class Stopwatch {
public:
    std::uint64_t ElapsedMilliseconds() const noexcept {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_start).count();
    }

private:
    using Clock = std::chrono::steady_clock;

    Clock::time_point m_start = Clock::now();
};

}  // namespace vek::system
