#pragma once

#include <wirehub/http_client.h>

#include <optional>
#include <string>
#include <vector>

namespace wirehub::cli {

enum class HttpStack { kEngine, kCurl };

struct FetchCommand {
    std::vector<std::string> urls;

    // The client.
    HttpStack stack = HttpStack::kEngine;
    bool http2 = false;
    std::string caFile = "/etc/ssl/certs/ca-certificates.crt";
    bool revocation = false;
    std::string dataDir;
    std::string proxy;
    std::string pacUrl;
    std::string proxyUser;
    std::uint32_t traceLevel = 0;

    // Each request.
    std::optional<HttpMethod> method;  ///< By default GET, or PUT with an upload.
    std::vector<std::string> headers;  ///< Each "Name: value".
    std::string uploadFile;
    std::string outputFile;
    bool compressed = false;
    std::uint16_t maxRedirects = http_client::kDefaultMaxRedirects;
    std::uint32_t timeoutMs = 0;
    std::string user;
    std::optional<http_client::AuthorizationKind> auth;  ///< By default basic, with a user.

    // A measurement.
    std::uint64_t repeat = 0;
    std::uint32_t parallel = 1;
};

/// Returns whether every request succeeded, whatever its HTTP status.
bool RunFetch(const FetchCommand& command);

}  // namespace wirehub::cli
