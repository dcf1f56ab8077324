#pragma once

#include <vek/containers.h>

#include <cstdint>

namespace wirehub {

enum class HttpMethod : std::uint32_t { kGet = 0, kPost = 1, kPut = 2, kDelete = 3, kHead = 4 };

/// The method as a request line has it; empty for a value that names no method.
constexpr vek::string_view_t HttpMethodToText(HttpMethod method) noexcept {
    // clang-format off
    switch (method) {
    case HttpMethod::kGet: return "GET";
    case HttpMethod::kPost: return "POST";
    case HttpMethod::kPut: return "PUT";
    case HttpMethod::kDelete: return "DELETE";
    case HttpMethod::kHead: return "HEAD";
    }
    // clang-format on
    return {};
}

/// One header of a request or a response. Names are compared without regard to case.
struct HttpHeaderItem {
    vek::string_t name;
    vek::string_t value;

    bool operator==(const HttpHeaderItem&) const = default;
};

using HttpHeaders = vek::vector_t<HttpHeaderItem>;

enum class HttpAuthorizationKind : std::uint32_t { kAny = 0, kBasic = 1, kNtlm = 2, kNegotiate = 3 };

/// How far the two bodies of a request have come, in bytes on the wire. A total of 0 is unknown.
struct HttpProgressInfo {
    std::uint64_t bytesToSend = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesToReceive = 0;
    std::uint64_t bytesReceived = 0;

    bool operator==(const HttpProgressInfo&) const = default;
};

/// What a connection observer is told.
enum class ConnectionState : std::uint32_t { kConnecting = 0, kRedirecting = 1, kTlsHandshakeDone = 2, kConnected = 3 };

/// Who resolves host names.
enum class DnsResolverSelector : std::uint32_t {
    kDefault = 0,                     ///< The host's DNS client when there is one, else the system.
    kObtainedFromServiceLocator = 1,  ///< The host's DNS client, which must be there; for proxies too.
    kUseOnlySystemDnsResolver = 2,
};

/// The bits of a client configuration's `flags`.
namespace http_client_flags {
inline constexpr std::uint32_t kReportHttpsErrors = 1;
inline constexpr std::uint32_t kUseTrustedTimeProvider = 2;
inline constexpr std::uint32_t kSkipCheckCertSubject = 4;
inline constexpr std::uint32_t kDisableHttpErrorInfo = 8;
inline constexpr std::uint32_t kUseLocalSslSessionCache = 16;
inline constexpr std::uint32_t kDisableFallbackToSystemDnsResolver = 32;
inline constexpr std::uint32_t kReportVlxVerdicts = 64;
inline constexpr std::uint32_t kDefault = kUseTrustedTimeProvider;
}  // namespace http_client_flags

/// The bits of `useContentDecoders`.
namespace content_decoders {
inline constexpr std::int32_t kGzip = 1;
inline constexpr std::int32_t kDeflate = 2;
inline constexpr std::int32_t kAll = -1;
}  // namespace content_decoders

/// The schemes to which a redirect may lead, as bits.
namespace redirect_protocols {
inline constexpr std::uint32_t kHttp = 1;
inline constexpr std::uint32_t kHttps = 2;
inline constexpr std::uint32_t kAll = 0xffffffff;
}  // namespace redirect_protocols

/// The ways in which a client may log in to a proxy, as bits.
namespace proxy_authorization {
inline constexpr std::uint32_t kBasic = 1;
inline constexpr std::uint32_t kNtlmCurrentUser = 2;
inline constexpr std::uint32_t kNtlmWithLogin = 4;
inline constexpr std::uint32_t kNegotiate = 8;
inline constexpr std::uint32_t kAll = 0xffffffff;
}  // namespace proxy_authorization

}  // namespace wirehub
