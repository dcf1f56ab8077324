#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace platform {

/// Names the calling thread for debuggers; the system keeps 15 characters.
void SetThreadName(std::string_view name) noexcept;

/// Stores the return addresses of the calling thread, the innermost first, and returns how many there are.
std::size_t CaptureCallStack(std::span<void*> frames) noexcept;

}  // namespace platform
