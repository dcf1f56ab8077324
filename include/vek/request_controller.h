#pragma once

#include <vek/object.h>

namespace vek {

/// The time-out, in milliseconds, that never expires.
inline constexpr std::uint32_t kInfinite = 0xffffffff;

/// The handle of a pending asynchronous operation. Called from any thread.
struct IRequestController : Interface<0xef80ce2c> {
    /// Returns when the operation has ended.
    virtual result_t Wait() = 0;

    /// As Wait, for a limited time. A time-out is kFalse or kOperationTimeout, as the handle's source documents.
    virtual result_t TimedWait(std::uint32_t milliseconds) = 0;

    /// Asks the operation to end, and does not wait for it.
    virtual result_t Cancel() = 0;
};

}  // namespace vek
