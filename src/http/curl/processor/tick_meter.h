#pragma once

#include <array>
#include <chrono>

#include "http/curl/trace.h"

namespace wirehub::http_client {

/// Notices a loop that spins.
class TickMeter {
public:
    using Clock = std::chrono::steady_clock;

    explicit TickMeter(vek::ITracer* tracer) noexcept : m_tracer(tracer) {}

    /// Returns false, and starts afresh, when the last hundred turns took a millisecond or less on average.
    bool Tick(Clock::time_point now = Clock::now()) noexcept {
        const Clock::time_point oldest = std::exchange(m_turns[m_count % kWindow], now);
        if (m_count++ < kWindow) {
            VEK_TRACE_VERBOSE(m_tracer) << kTag << "tick " << m_count - 1;
            return true;
        }
        const double averageMs = std::chrono::duration<double, std::milli>(now - oldest).count() / kWindow;
        VEK_TRACE_VERBOSE(m_tracer) << kTag << "tick time " << averageMs;
        if (averageMs > 1)
            return true;
        m_count = 0;
        return false;
    }

private:
    static constexpr std::size_t kWindow = 100;

    vek::ITracer* const m_tracer;
    std::array<Clock::time_point, kWindow> m_turns;
    std::uint64_t m_count = 0;
};

}  // namespace wirehub::http_client
