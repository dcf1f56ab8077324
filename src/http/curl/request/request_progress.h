#pragma once

#include <wirehub/http_types.h>

#include <functional>
#include <mutex>

#include "http/curl/curl_handles.h"

namespace wirehub::http_client {

/// The bytes that a request has moved, summed over its attempts. Safe from any thread.
class RequestProgress {
public:
    /// Asked with each report of an attempt, on the processing thread: true ends the transfer.
    using EndCheck = std::function<bool(curl_off_t received, curl_off_t toSend, curl_off_t sent)>;

    /// Starts an attempt.
    void Configure(CurlHandles& curl, EndCheck endsTransfer = {});

    HttpProgressInfo Get() const;

private:
    static int OnProgress(void* self, curl_off_t toReceive, curl_off_t received, curl_off_t toSend,
                          curl_off_t sent) noexcept;

    EndCheck m_endsTransfer;
    mutable std::mutex m_mutex;
    HttpProgressInfo m_earlierAttempts;
    HttpProgressInfo m_total;
};

}  // namespace wirehub::http_client
