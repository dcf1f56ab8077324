#pragma once

#include <vek/containers.h>
#include <vek/io.h>
#include <vek/ip_address.h>
#include <vek/object.h>
#include <wirehub/connection_info.h>
#include <wirehub/http_result.h>
#include <wirehub/http_types.h>

#include <array>
#include <optional>

/// The current client interfaces, which both HTTP stacks answer. Every operation may be called from any thread.
///
/// A request operation that succeeds has started the request, and its callback runs exactly once, on a pool thread; one
/// that fails has started nothing. The body, the sink, the callback and the out pointer may each be null.
/// Releasing a client cancels its requests and waits for them, so it must not happen inside one of its callbacks.
///
/// A request reads its body and writes its sink on the thread that moves the bytes of every request of the client's
/// factory: the engine's I/O thread or the curl-based client's processing thread. A `Read` or `Write` that blocks, on
/// a slow disk or a full pipe, holds up every one of those requests, on its connection and on all others, for as long.
/// So neither must wait: a sink that may be slow takes the bytes into memory of its own and hands them to a thread of
/// the host that writes them out (as the reference command's writer does), and a `Write` that cannot keep up fails,
/// which ends its request alone.
namespace wirehub::http_client {

inline constexpr std::uint16_t kDefaultMaxRedirects = 30;
inline constexpr std::uint32_t kDefaultConnectTimeoutMs = 30'000;
inline constexpr std::uint32_t kDefaultRequestTimeoutMs = 60'000;

struct HttpHeaderView {
    vek::string_view_t name;
    vek::string_view_t value;
};

enum class AuthorizationKind : std::uint32_t { kNone = 0, kAny = 1, kBasic = 2, kNtlm = 3, kNegotiate = 4 };

/// The login to the server, in plain text. The curl-based client takes kAny as kNone.
struct HttpRequestAuthorization {
    AuthorizationKind kind = AuthorizationKind::kNone;
    vek::string_view_t userName;
    vek::string_view_t password;
};

/// The views need to live only during the request operation.
struct HttpRequestOptions {
    vek::vector_t<HttpHeaderView> headers;
    std::uint32_t connectTimeoutMs = 0;  ///< 0 is kDefaultConnectTimeoutMs.
    /// The most that the wait for the whole head of the answer, and any stall of a body, may each take; 0 is
    /// kDefaultRequestTimeoutMs.
    std::uint32_t requestTimeoutMs = 0;
    std::uint16_t maxRedirects = kDefaultMaxRedirects;
    vek::string_view_t acceptEncoding;  ///< Also switches on the decoding of what it names.
    HttpRequestAuthorization authorization;
};

/// A bit of HttpRequestOptions2::endpointFlags: the endpoint is never reached through a proxy.
inline constexpr std::uint32_t kEndpointBypassesProxy = 0x1;

struct HttpRequestOptions2 : HttpRequestOptions {
    /// Where to connect in place of the URL's host; with port 0, the URL's port stays.
    std::optional<vek::network::IpEndpoint> endpoint;
    std::uint32_t endpointFlags = 0;
};

/// The older way to name the address to connect to.
struct HttpRequestEndpoint {
    static constexpr std::uint32_t kIpv4 = 4;

    /// IPv4 lies in the first four bytes, as IpAddress keeps it: a number in host byte order.
    std::array<std::uint8_t, 16> address{};
    std::uint32_t family = 0;  ///< Anything but kIpv4 means IPv6.
    bool present = false;
};

/// Valid only during the callback.
struct AsyncHttpResponse {
    vek::vector_t<HttpHeaderView> headers;
    vek::string_view_t contentType;
    std::uint32_t statusCode = 0;
    vek::string_view_t redirectUrl;
    vek::string_view_t effectiveUrl;
};

// The versions of the callback differ in the result codes that they may receive. The response is null on a failure,
// and what the callback returns is not used.

/// Receives what IAsyncHttpRequestCallback2 does, with the finer certificate failures as kInvalidPeerCertificate.
struct IAsyncHttpRequestCallback : vek::Interface<0xbd5530d4> {
    virtual vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) = 0;
};

/// Receives no HTTP client code from kUnexpectedNetworkError on.
struct IAsyncHttpRequestCallback2 : vek::Interface<0x9bd6fdf0> {
    virtual vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) = 0;
};

/// Receives every code.
struct IAsyncHttpRequestCallback3 : vek::Interface<0xecd1cd66> {
    virtual vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) = 0;
};

/// A callback that also answers this hears from the curl-based client, just before the completion, where it went.
struct IExtendedRequestInfoHandler : vek::Interface<0xf200b683> {
    virtual void OnExtendedRequestInfo(const ConnectionInfo& connection) = 0;
};

/// Zeros that the module neither reads nor writes.
using ReservedArea = std::array<std::uint32_t, 3>;

/// The handle of a request. Dropping it does not cancel the request.
struct IAsyncHttpRequestController : vek::Interface<0xf776f489> {
    /// Returns after the callback has; the callback itself must not call it.
    virtual vek::result_t Wait() = 0;

    /// Gives kOperationTimeout while the request runs.
    virtual vek::result_t TimedWait(std::uint32_t milliseconds) = 0;
    virtual vek::result_t Cancel() = 0;

    /// The curl-based client answers kFalse while the request runs.
    virtual vek::result_t GetRequestProgress(HttpProgressInfo& progress) = 0;
    virtual ReservedArea* GetReservedArea() = 0;
};

// What a request operation itself gives, on either stack:
//   kOk                the request has started; its outcome reaches the callback
//   kInvalidArgument   the URL is empty or its scheme is neither http nor https; on the curl stack, an unknown method
//   kNotSupported      on the engine, an unknown method
//   any other failure  what failed while starting (memory, the host's pool), and nothing has started
// A URL with a good scheme but a bad host or port starts, and fails through the callback: a host that holds a byte the
// URL standard forbids in a host (a blank, a control, DEL, "<", "%" after its escapes are decoded and the like) with
// kInvalidUrl on both stacks, before any byte is sent; anything else with the code of http_result.h that each stack's
// parser chooses (kInvalidUrl on the curl stack, kCouldntResolveHost or kInvalidArgument on the engine). Failures of a
// started request are the codes of http_result.h, or of vek/result.h, such as kOperationCancelled and
// kOperationTimeout.

struct IHttpClientAsync : vek::Interface<0xda1e1403> {
    virtual vek::result_t Request(vek::string_view_t url, const HttpRequestOptions& options, HttpMethod method,
                                  vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                  IAsyncHttpRequestController** controller) = 0;
};

struct IHttpClientAsyncWithSni : vek::Interface<0xbdb4e8d6> {
    /// An empty `sni` stands for the URL's host.
    virtual vek::result_t Request(const vek::string_t& url, const vek::string_t& sni, const HttpRequestOptions& options,
                                  HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                  IAsyncHttpRequestCallback* callback, IAsyncHttpRequestController** controller) = 0;
};

struct IHttpClientAsyncWithEndpoint : vek::Interface<0x8306f1a3> {
    virtual vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                  const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                  IAsyncHttpRequestCallback* callback, IAsyncHttpRequestController** controller) = 0;

    virtual vek::result_t Request2(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                   const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                   IAsyncHttpRequestCallback2* callback, IAsyncHttpRequestController** controller) = 0;

    /// As Request, with the endpoint taken as present whatever it says. The engine answers kNotImplemented.
    virtual vek::result_t RequestToEndpoint(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                            const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                            vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                            IAsyncHttpRequestController** controller) = 0;
};

struct IHttpClientAsync2 : vek::Interface<0xf401c135> {
    virtual vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                  const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                  IAsyncHttpRequestCallback3* callback, IAsyncHttpRequestController** controller) = 0;

    virtual vek::result_t Request(vek::string_view_t url, const HttpRequestOptions2& options, HttpMethod method,
                                  vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                                  IAsyncHttpRequestController** controller) = 0;
};

}  // namespace wirehub::http_client
