/*
 * Names the calling thread and captures its call stack through the C library.
 */
#include "platform/thread.h"

#include <execinfo.h>
#include <pthread.h>

namespace platform {

void SetThreadName(std::string_view name) noexcept {
    char terminated[16] = {};
    // At most 15 characters are copied, so the last zero remains as the terminator.
    name.copy(terminated, sizeof(terminated) - 1);
    ::pthread_setname_np(::pthread_self(), terminated);
}

std::size_t CaptureCallStack(std::span<void*> frames) noexcept {
    return ::backtrace(frames.data(), static_cast<int>(frames.size()));
}

}  // namespace platform
