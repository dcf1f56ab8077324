#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>
#include <vek/object.h>

#include <array>
#include <optional>

namespace wirehub {

/// Passes the records of failed requests on to the host's telemetry. The host offers it in its service locator.
inline constexpr vek::clsid_t kHttpQualityStatSenderClassId = 0x3677e27a;

struct RequestInfo {
    std::uint8_t requestType = 0;  ///< The HttpMethod plus 1.
    vek::string_t host;
    std::array<std::uint8_t, 16> path{};      ///< The MD5 digest of the URL's path.
    vek::network::IpEndpoint serverEndpoint;  ///< Empty for a request through a proxy.
};

enum class HttpStack : std::uint16_t { kUnknown = 0, kCurl = 1, kEngine = 2 };

enum class ProxyAuthStatistic : std::uint8_t { kNoProxy = 0, kAuto = 1, kBasic = 2, kNtlm = 3, kNegotiate = 4 };

enum class UnderlyingLibrary : std::uint32_t { kNone = 0, kCurl = 1, kNghttp2 = 2, kAsio = 3 };

/// The bits of HttpErrorInfo::requestInfoFlags. Exactly one of the first four is set.
namespace request_info_flags {
inline constexpr std::uint32_t kPlainHttp = 0x1;
inline constexpr std::uint32_t kHttp2 = 0x2;
inline constexpr std::uint32_t kAnyTlsVersion = 0x4;
inline constexpr std::uint32_t kTls12OrLater = 0x8;
inline constexpr std::uint32_t kRevocationChecked = 0x10;
}  // namespace request_info_flags

/// How a request ended.
struct HttpErrorInfo {
    RequestInfo requestInfo;
    HttpStack httpClientFeaturesFlags = HttpStack::kUnknown;
    std::uint64_t versionId = 0;  ///< The four parts of the module's version, 16 bits each, the first on top.
    vek::result_t overallErrorCode = vek::kNotInitialized;
    std::uint16_t resultHttpStatusCode = 0;
    ProxyAuthStatistic proxyAuth = ProxyAuthStatistic::kNoProxy;
    std::uint64_t requestDurationMs = 0;
    std::uint32_t requestInfoFlags = 0;
    std::uint64_t underlyingLibraryErrorCode = 0;
    UnderlyingLibrary underlyingLibraryErrorType = UnderlyingLibrary::kNone;
    std::uint32_t sslErrorCode = 0;

    // Milliseconds, summed over redirects and retries; absent for a stage that never ended.
    std::optional<std::uint32_t> dnsResolveDuration;
    std::optional<std::uint32_t> proxyConnectDuration;
    std::optional<std::uint32_t> serverConnectDuration;
    std::optional<std::uint32_t> certificateRevocationCheckDuration;
    std::optional<std::uint32_t> httpRequestDuration;
};

/// Optional; called from any thread.
struct IHttpQualityStatSender : vek::Interface<0xdea3daad> {
    virtual vek::result_t SendHttpErrorInfoStat(const HttpErrorInfo& info) = 0;
};

}  // namespace wirehub
