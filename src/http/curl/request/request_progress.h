#pragma once

#include <wirehub/http_types.h>

#include <mutex>

#include "http/curl/curl_handles.h"

namespace wirehub::http_client {

/// The bytes that a request has moved, summed over its attempts. Safe from any thread.
class RequestProgress {
public:
    /// Starts an attempt.
    void Configure(CurlHandles& curl);

    HttpProgressInfo Get() const;

private:
    static int OnProgress(void* self, curl_off_t toReceive, curl_off_t received, curl_off_t toSend,
                          curl_off_t sent) noexcept;

    mutable std::mutex m_mutex;
    HttpProgressInfo m_earlierAttempts;
    HttpProgressInfo m_total;
};

}  // namespace wirehub::http_client
