/*
 * Closes a descriptor at most once, as its number is forgotten beforehand.
 */
#include "platform/descriptor.h"

#include <unistd.h>

namespace platform {

OsError Descriptor::Close() noexcept {
    return !*this || ::close(std::exchange(m_number, kNone)) == 0 ? OsError::kSuccess : LastError();
}

}  // namespace platform
