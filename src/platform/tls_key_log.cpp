/*
 * Removes SSLKEYLOGFILE from the environment, one caller at a time.
 */
#include "platform/tls_key_log.h"

#include <cstdlib>
#include <mutex>

namespace platform {

bool ForbidTlsKeyLog() noexcept {
    constexpr const char* kVariable = "SSLKEYLOGFILE";
    static constinit std::mutex mutex;
    const std::lock_guard lock(mutex);
    const char* file = std::getenv(kVariable);
    const bool named = file && *file;
    // A variable that is set but empty stays as it is and yields false.
    if (named)
        ::unsetenv(kVariable);
    return named;
}

}  // namespace platform
