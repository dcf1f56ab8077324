#include "http/engine/http2/request_fields.h"

#include "http/common/headers.h"
#include "vek/error/check.h"
#include "vek/text/ascii.h"

namespace wirehub::http::engine {
namespace {

/// Servers refuse a request that speaks of the connection (RFC 9113, 8.2.2), and some a Host beside ":authority".
bool IsOnlyForHttp1(vek::string_view_t name) noexcept {
    constexpr vek::string_view_t kNames[] = {header::kHost,      header::kConnection, "Keep-Alive",
                                             "Proxy-Connection", "Transfer-Encoding", "Upgrade"};
    return std::ranges::any_of(kNames, [name](auto barred) { return vek::text::EqualsNoCase(name, barred); });
}

vek::string_t ChooseAuthority(const RequestUrl& url, const HttpHeaders& headers) {
    const vek::string_view_t host = vek::text::Trim(FindHeaderValue(headers, header::kHost));
    return host.empty() ? url.Authority() : vek::string_t(host);
}

}  // namespace

RequestFields::RequestFields(const RequestUrl& url, const HttpRequestParameters& parameters)
    : m_path(url.RequestTarget()), m_authority(ChooseAuthority(url, parameters.headers)) {
    constexpr std::size_t kOwnFields = 6;

    const vek::string_view_t method = HttpMethodToText(parameters.method);
    VEK_REQUIRE(!method.empty(), vek::kUnexpected, "Unknown method ", parameters.method);
    RequireValidHeaders(parameters.headers);

    m_list.reserve(kOwnFields + parameters.headers.size());
    m_list.assign({{":method", method}, {":scheme", "https"}, {":path", m_path}, {":authority", m_authority}});
    for (const HttpHeaderItem& item : parameters.headers) {
        if (!IsOnlyForHttp1(item.name))
            m_list.push_back({item.name, vek::text::Trim(item.value)});
    }
    if (!FindHeader(parameters.headers, header::kAccept))
        m_list.push_back({"accept", "*/*"});
    AnnounceLength(parameters);
}

void RequestFields::AnnounceLength(const HttpRequestParameters& parameters) {
    if (const HttpHeaderItem* given = FindHeader(parameters.headers, header::kContentLength)) {
        m_contentLength = RequireHonestLength(parameters, given->value);
        return;
    }
    if (parameters.HasBody()) {
        VEK_REQUIRE(parameters.body.streambuf()->has_size(), vek::kInvalidArgument,
                    "cant get content-length for request");
        m_contentLength = parameters.BodySize();
    }
    m_lengthText = std::to_string(m_contentLength);
    m_list.push_back({"content-length", m_lengthText});
}

}  // namespace wirehub::http::engine
