#pragma once

#include <mutex>
#include <vector>

#include "http/curl/curl_handles.h"

namespace wirehub::http_client {

/// The easy handles of attempts that have ended, reset to the state of new ones, for the attempts to come. A new
/// handle costs libcurl a block of several kilobytes that it fills with defaults, and the first transfer adds buffers
/// that only the handle's clean-up frees again; a reset handle keeps them, and forgets every option, callback and
/// share. Any thread may take and give.
class EasyHandlePool {
public:
    EasyHandlePool() = default;
    EasyHandlePool(const EasyHandlePool&) = delete;
    EasyHandlePool& operator=(const EasyHandlePool&) = delete;

    /// Handles for a new attempt: a kept easy handle, or a new one. Throws when libcurl has none to give.
    CurlHandles Take();

    /// Ends the attempt: its lists and share are destroyed, and its easy handle is kept to be reset when it is taken,
    /// unless it was given a secret, its transfer left a system error, libcurl kept its receive buffer, enough are kept
    /// or the pool is closed.
    void Give(CurlHandles handles) noexcept;

    /// Destroys the kept handles and keeps none from then on, so that none outlives libcurl's initialisation.
    void Close() noexcept;

private:
    /// Enough for the transfers that end while others are prepared, in a series or with many in flight; beyond them a
    /// handle is destroyed, so that a burst leaves no memory behind.
    static constexpr std::size_t kMostKept = 64;

    std::mutex m_mutex;
    std::vector<CurlEasy> m_kept;
    bool m_closed = false;
};

}  // namespace wirehub::http_client
