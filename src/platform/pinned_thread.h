#pragma once

#include <functional>

namespace platform {

/// Runs `work` on a thread that nobody joins, and keeps this binary loaded until the thread has left its code.
/// The thread does not hold up the end of the process. Returns false when it could not be started.
bool StartPinnedThread(std::function<void()> work) noexcept;

/// Keeps this binary loaded until the calling thread ends: for a thread of its own that is left to finish alone.
void PinUntilThisThreadEnds() noexcept;

}  // namespace platform
