#pragma once

#include <chrono>

#include "http/curl/client/client_settings.h"
#include "http/curl/request/login.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

struct CurlRequestParameters;

/// How a request has ended. What describes the answer means something only after a success.
struct RequestCompletion {
    RequestLog log;
    vek::result_t result;
    const CurlRequestParameters& request;
    vek::string_view_t url;  ///< That of the last attempt.
    ConnectionInfo connection;

    std::uint16_t statusCode;
    const HttpHeaders& headers;
    vek::string_view_t contentType;
    vek::string_view_t serverAddress;
    vek::string_view_t redirectUrl;
    vek::string_view_t effectiveUrl;
};

/// Hears of the end of a request: once, on a pool thread, with no lock held.
struct IHttpRequestCompletionHandler : vek::Interface<0x76c57344> {
    virtual void RequestCompleted(const RequestCompletion& completion) = 0;
    virtual void OnExtendedRequestInfo(const RequestCompletion& completion) = 0;
};

/// Everything that describes one request.
struct CurlRequestParameters {
    ClientSettings settings;
    HttpMethod method = HttpMethod::kGet;
    vek::string_t url;
    RequestOptions options;
    Login login;

    /// Where to connect in place of the URL's host.
    std::optional<vek::network::IpEndpoint> endpoint;
    vek::string_t sni;

    /// Whether ":[path]" after the URL's host selects a local socket. Never for a URL that came from the network.
    bool allowLocalSocket = false;

    /// Whether the request's time-out bounds each transfer whole, and not only its stalls: for a download that some
    /// other request waits for, which a server could otherwise feed a byte at a time.
    bool boundsWholeTransfer = false;

    // Each may be null.
    vek::objptr_t<vek::IIO> body;
    vek::objptr_t<vek::IIO> sink;
    vek::objptr_t<IHttpRequestCompletionHandler> completionHandler;

    /// The request as the host's handlers are shown it.
    HttpRequestDescription Describe(vek::string_view_t currentUrl) const;

    bool HasCaCertificates() const noexcept {
        return settings.tls->HasCaCertificates() || !options.SslCerificatesFile.empty();
    }

    std::uint32_t ConnectTimeoutMs() const noexcept {
        return options.ConnectionTimeOut != 0 ? options.ConnectionTimeOut : kDefaultConnectTimeoutMs;
    }

    /// How long a transfer may stall: the request's time-out in whole seconds, rounded up, as libcurl's own check
    /// counts it. A host that gives a time-out below a second has a second.
    std::chrono::seconds StallLimit() const noexcept {
        return std::chrono::ceil<std::chrono::seconds>(std::chrono::milliseconds(RequestTimeoutMs()));
    }

    std::uint32_t RequestTimeoutMs() const noexcept {
        return options.RequestTimeOut != 0 ? options.RequestTimeOut : kDefaultRequestTimeoutMs;
    }
};

}  // namespace wirehub::http_client
