#pragma once

#include <wirehub/connection_info.h>
#include <wirehub/http_statistics.h>
#include <wirehub/http_types.h>
#include <wirehub/proxy_settings.h>
#include <wirehub/tls_config.h>

#include "vek/trace/stream.h"

/// What both stacks put into an HttpErrorInfo alike.
namespace wirehub::http {

/// The record of a request of `stack`, with its RequestInfo and the module's version filled in.
/// A URL that does not parse leaves the host and the path empty, and so does a crypto module without MD5 the path.
HttpErrorInfo MakeHttpErrorInfo(HttpStack stack, HttpMethod method, vek::string_view_t url,
                                const vek::network::IpEndpoint& server);

std::uint32_t MakeRequestInfoFlags(bool secure, bool http2, TlsVersion lowestVersion, bool checksRevocation) noexcept;
ProxyAuthStatistic ProxyAuthKindForStatistics(const ProxySettings& proxy) noexcept;

/// Whether an answer with this status is reported although the request succeeded.
bool IsReportableHttpStatus(std::uint16_t status) noexcept;

/// Four dotted 16-bit numbers as one, the first on top; 0 for any other text.
std::uint64_t ParseVersionId(vek::string_view_t text) noexcept;

}  // namespace wirehub::http

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpErrorInfo& info) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ConnectionInfo& connection) noexcept;

}  // namespace wirehub
