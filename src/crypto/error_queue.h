#pragma once

#include <openssl/err.h>

namespace wirehub::crypto {

/// Takes the errors that its scope adds off this thread's OpenSSL queue again. Left there, they would make the next TLS
/// read on the thread look like a failure.
class [[nodiscard]] ScopedErrorQueue {
public:
    ScopedErrorQueue() { ERR_set_mark(); }
    ScopedErrorQueue(const ScopedErrorQueue&) = delete;
    ScopedErrorQueue& operator=(const ScopedErrorQueue&) = delete;
    ~ScopedErrorQueue() { ERR_pop_to_mark(); }
};

}  // namespace wirehub::crypto
