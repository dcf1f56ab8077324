#pragma once

#include <chrono>
#include <functional>

namespace wirehub::proxy {

using Milliseconds = std::chrono::milliseconds;
using TimePoint = std::chrono::steady_clock::time_point;

/// Where lifetimes and durations are read from, so that a test need not wait for them.
using Clock = std::function<TimePoint()>;

inline Milliseconds Elapsed(TimePoint from, TimePoint to) {
    return std::chrono::duration_cast<Milliseconds>(to - from);
}

}  // namespace wirehub::proxy
