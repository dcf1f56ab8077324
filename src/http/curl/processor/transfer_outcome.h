#pragma once

#include <curl/curl.h>

#include "http/curl/trace.h"

namespace wirehub::http_client {

/// The processor's own addition to libcurl's codes.
inline constexpr auto kCurlCancelled = static_cast<CURLcode>(102);

/// How a transfer ended. The texts belong to its easy handle.
struct TransferOutcome {
    vek::result_t result = vek::kOk;
    CURLcode libraryCode = CURLE_OK;
    std::uint16_t statusCode = 0;  ///< 0 after a failure.
    vek::string_view_t contentType;
    vek::string_view_t serverAddress;

    /// The transfer got nothing back from a connection that was going away, and the server has not seen the request.
    bool deservesNewConnection = false;
};

vek::result_t CurlCodeToResult(CURLcode code) noexcept;

/// Reads and traces the outcome of a transfer that has ended with `code`, in which libcurl has sent the request more
/// than once when `sentAgain`.
TransferOutcome ReadTransferOutcome(const RequestLog& log, CURL* easy, CURLcode code, bool sentAgain) noexcept;

}  // namespace wirehub::http_client
