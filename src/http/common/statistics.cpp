#include "http/common/statistics.h"

#include <wirehub/http_result.h>

#include <algorithm>
#include <charconv>

#include "crypto/digest.h"
#include "vek/network/address_text.h"
#include "vek/network/url.h"
#include "vek/system/version.h"

namespace wirehub::http {

HttpErrorInfo MakeHttpErrorInfo(HttpStack stack, HttpMethod method, vek::string_view_t url,
                                const vek::network::IpEndpoint& server) {
    static const std::uint64_t kVersionId = ParseVersionId(vek::system::GetModuleVersionText());
    HttpErrorInfo info{.httpClientFeaturesFlags = stack, .versionId = kVersionId};
    RequestInfo& request = info.requestInfo;
    request.requestType = static_cast<std::uint8_t>(method <= HttpMethod::kHead ? method : HttpMethod::kGet) + 1;
    request.serverEndpoint = server;
    try {
        const vek::network::UrlComponents parts = vek::network::ParseUrl(url);
        request.host = parts.host;
        request.path = crypto::Md5Digest(vek::AsBytes(parts.path)).value_or(crypto::Md5{});
    } catch (const vek::network::UrlSyntaxError&) {
        // The request has failed over the same URL, and that is worth a record too.
    }
    return info;
}

std::uint32_t MakeRequestInfoFlags(bool secure, bool http2, TlsVersion lowestVersion, bool checksRevocation) noexcept {
    using namespace request_info_flags;
    const std::uint32_t tls = lowestVersion == TlsVersion::kTls10 ? kAnyTlsVersion : kTls12OrLater;
    return (!secure ? kPlainHttp : http2 ? kHttp2 : tls) | (checksRevocation ? kRevocationChecked : 0);
}

ProxyAuthStatistic ProxyAuthKindForStatistics(const ProxySettings& proxy) noexcept {
    if (proxy.address.empty())
        return ProxyAuthStatistic::kNoProxy;
    switch (proxy.credentials.kind) {
    case ProxyAuthKind::kBasic:
        return ProxyAuthStatistic::kBasic;
    case ProxyAuthKind::kNtlm:
        return ProxyAuthStatistic::kNtlm;
    case ProxyAuthKind::kNegotiate:
        return ProxyAuthStatistic::kNegotiate;
    default:
        return ProxyAuthStatistic::kAuto;
    }
}

bool IsReportableHttpStatus(std::uint16_t status) noexcept {
    constexpr std::uint16_t kReportable[] = {400, 403, 404, 405, 407, 500, 501, 503, 505};
    return std::ranges::binary_search(kReportable, status);
}

std::uint64_t ParseVersionId(vek::string_view_t text) noexcept {
    constexpr int kParts = 4;
    const char* position = text.data();
    const char* const end = position + text.size();
    std::uint64_t id = 0;
    for (int index = 0; index < kParts; ++index) {
        if (index != 0 && (position == end || *position++ != '.'))
            return 0;
        std::uint16_t part = 0;
        const auto [next, error] = std::from_chars(position, end, part);
        if (error != std::errc())
            return 0;
        position = next;
        id = id << 16 | part;
    }
    return id;
}

}  // namespace wirehub::http

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpErrorInfo& info) noexcept {
    const RequestInfo& request = info.requestInfo;
    stream << " type " << request.requestType << " host " << request.host << " path "
           << vek::trace::HexBytes{request.path} << " serverEndpoint " << request.serverEndpoint
           << " httpClientFeaturesFlags " << info.httpClientFeaturesFlags << " versionId " << info.versionId
           << " overallErrorCode " << vek::trace::ResultCodeText{info.overallErrorCode, HttpResultCodeToText}
           << " resultHttpStatusCode " << info.resultHttpStatusCode << " proxyAuth " << info.proxyAuth
           << " requestDurationMs " << info.requestDurationMs << " requestInfoFlags " << info.requestInfoFlags
           << " underlyingLibraryErrorCode  " << info.underlyingLibraryErrorCode << " underlyingLibraryErrorType  "
           << info.underlyingLibraryErrorType << " sslErrorCode   " << info.sslErrorCode;
    const std::pair<const char*, std::optional<std::uint32_t>> durations[] = {
        {" dnsResolveDuration ", info.dnsResolveDuration},
        {" proxyConnectDuration ", info.proxyConnectDuration},
        {" serverConnectDuration ", info.serverConnectDuration},
        {" certificateRevocationCheckDuration ", info.certificateRevocationCheckDuration},
        {" httpRequestDuration ", info.httpRequestDuration}};
    for (const auto& [label, duration] : durations)
        duration ? stream << label << *duration : stream << label << "None";
    return stream;
}

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ConnectionInfo& connection) noexcept {
    stream << "ConnectionInfo endpoint '" << connection.endpoint << "': host '" << connection.host << "': proxy ";
    if (!connection.proxy)
        return stream << "null";
    return stream << '\'' << connection.proxy->host << ' ' << connection.proxy->port << '\'';
}

}  // namespace wirehub
