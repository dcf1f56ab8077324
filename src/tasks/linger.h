#pragma once

#include <chrono>

namespace wirehub::tasks {

/// About the time that a client kept busy takes to send its next request. Waking a thread that sleeps costs more than
/// that, so a thread that has run out of work looks for more this long before it sleeps. An answer takes longer: nginx
/// on the same host answers a small request over TLS in about 90 us.
inline constexpr std::chrono::microseconds kLinger{50};

/// Calls `found` until it says yes or the linger is over, and returns what it said last. A thread whose work comes
/// further apart may linger longer.
template <class Found>
bool Linger(Found found, std::chrono::microseconds linger = kLinger) {
    const auto until = std::chrono::steady_clock::now() + linger;
    while (!found()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
    }
    return true;
}

}  // namespace wirehub::tasks
