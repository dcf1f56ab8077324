#include "http/curl/request/request_target.h"

#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/url_reference.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"
#include "vek/system/version.h"
#include "vek/text/ascii.h"

namespace wirehub::http_client {
namespace {

using vek::network::MaskUrl;
using vek::trace::ToText;

CurlUrl ParseWithCurl(const char* url) {
    CurlUrl parsed(curl_url());
    if (!parsed)
        throw std::bad_alloc();
    if (curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
        parsed.reset();
    return parsed;
}

vek::string_t GetPart(const CurlUrl& url, CURLUPart part) {
    char* text = nullptr;
    curl_url_get(url.get(), part, &text, 0);
    return text ? CurlText(text).get() : "";
}

/// Read by libcurl's parser: what is checked and trusted must be the very host that libcurl connects to.
http::RequestUrl OriginOf(const vek::string_t& url) {
    const CurlUrl parsed = ParseWithCurl(url.c_str());
    if (!parsed) {
        // A bad port has a code of its own.
        http::DefaultPort(vek::network::ParseUrl(url));
        VEK_THROW(kInvalidUrl);
    }
    const vek::string_t port = GetPart(parsed, CURLUPART_PORT);
    return http::RequestUrl(GetPart(parsed, CURLUPART_SCHEME) + "://" + GetPart(parsed, CURLUPART_HOST) +
                            (port.empty() ? "" : ":") + port);
}

}  // namespace

RequestTarget::RequestTarget(const RequestLog& log, const CurlRequestParameters& parameters)
    : m_log(log),
      m_url(parameters.url),
      m_headers(parameters.options.HeaderFields),
      m_login(parameters.login),
      m_callersSni(parameters.sni),
      m_endpoint(parameters.endpoint) {
    http::RequireSingleLine(m_url);
    http::RequireSingleLine(m_callersSni);
    http::RequireSingleLine(parameters.settings.acceptEncoding);
    http::RequireValidHeaders(m_headers);
    if (!http::FindHeader(m_headers, http::header::kUserAgent)) {
        http::AddHeader(m_headers, http::header::kUserAgent,
                        vek::string_t("QvHttpClientCurl/").append(vek::system::GetModuleVersionText()));
    }
    if (parameters.allowLocalSocket)
        TakeLocalSocketFromUrl();
    // libcurl refuses a space, where the engine would send it encoded.
    m_url = http::EncodeUrlTarget(m_url);
}

void RequestTarget::TakeLocalSocketFromUrl() {
    constexpr vek::string_view_t kSchemeEnd = "://";
    constexpr vek::string_view_t kOpening = ":[";
    const std::size_t opening = m_url.find(kOpening);
    const std::size_t closing = m_url.find(']', opening);
    if (closing == m_url.npos || opening > m_url.find_first_of("/?#", m_url.find(kSchemeEnd) + kSchemeEnd.size()))
        return;
    // Followed by anything else, the brackets are part of a password.
    if (closing + 1 != m_url.size() && m_url.find_first_of("/?#", closing) != closing + 1)
        return;
    m_localSocket = m_url.substr(opening + kOpening.size(), closing - opening - kOpening.size());
    m_url.erase(opening, closing + 1 - opening);
}

void RequestTarget::Parse() {
    // libcurl must connect to the host that the engine would.
    m_url = http::NormalizeUrl(m_url);
    m_origin = OriginOf(m_url);
    if (!m_endpoint)
        return;
    m_replacedOrigin = m_origin;
    if (m_callersSni.empty())
        TRACE_REQUEST(NOTICE, m_log) << " request will use sni " << HostForCertificate();
    if (!http::FindHeader(m_headers, http::header::kHost))
        http::AddHeader(m_headers, http::header::kHost, m_replacedOrigin->Authority());
    PinToEndpoint();
}

void RequestTarget::PinToEndpoint() {
    const vek::string_t address = ToText(m_endpoint->address);
    const vek::string_t port = ToText(m_endpoint->port);
    vek::network::UrlComponents parts = vek::network::ParseUrl(m_url);
    parts.host = address;
    if (m_endpoint->port != 0)
        parts.port = port;
    m_url = vek::network::ComposeUrl(parts);
    m_origin = OriginOf(m_url);
    TRACE_REQUEST(NOTICE, m_log) << " Url was rebuilt to " << MaskUrl(m_url)
                                 << " : hostForCert = " << HostForCertificate();
}

void RequestTarget::FollowRedirect(vek::string_view_t url) {
    TRACE_REQUEST(INFO, m_log) << ": redirect to url: " << MaskUrl(url);
    const http::RequestUrl previous = Origin();
    m_url = http::NormalizeUrl(url);
    m_origin = OriginOf(m_url);
    if (http::IsSameOrigin(Origin(), previous))
        return;
    if (m_replacedOrigin && http::IsSameOrigin(Origin(), *m_replacedOrigin))
        return PinToEndpoint();

    if (m_replacedOrigin && m_callersSni.empty())
        TRACE_REQUEST(NOTICE, m_log) << " sni is cleared for redirect request to different host";
    m_endpoint.reset();
    m_replacedOrigin.reset();
    m_login = {};
    http::DropOriginBoundHeaders(m_headers);
}

vek::string_t RequestTarget::ResolveLocation(vek::string_view_t location) const {
    const CurlUrl resolved = ParseWithCurl(m_url.c_str());
    if (!resolved)
        return "";
    // As libcurl resolves one that it follows itself.
    const vek::string_t text(location);
    if (curl_url_set(resolved.get(), CURLUPART_URL, text.c_str(), CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) !=
        CURLUE_OK)
        return "";
    return GetPart(resolved, CURLUPART_URL);
}

vek::string_t RequestTarget::ResolveUnreadable(vek::string_view_t target, vek::string_t encoded) const {
    // libcurl hands over a target whose host it cannot read as the server wrote it, even one that names a host but no
    // scheme. Resolved as the engine resolves it, following it fails as it fails there.
    if (!target.starts_with("//"))
        return encoded;
    vek::network::UrlComponents base = vek::network::ParseUrl(m_url);
    http::DropLogin(base);
    return http::EncodeUrlTarget(http::ResolveUrlReference(base, target));
}

vek::string_t RequestTarget::ReadRedirectUrl(CURL* easy, vek::string_view_t location) const {
    const char* const reported = GetCurlText(easy, CURLINFO_REDIRECT_URL);
    // libcurl hands over the target as the server wrote it, blanks included, and it takes the same encoding as the
    // first URL.
    const vek::string_t target = *reported || location.empty() ? reported : ResolveLocation(location);
    vek::string_t url = http::EncodeUrlTarget(target);
    if (url.empty())
        return url;
    const CurlUrl parsed = ParseWithCurl(url.c_str());
    if (!parsed)
        return ResolveUnreadable(target, url);
    // A login never comes from the server: one in a Location would file the request under an account that the server
    // chose. libcurl also writes the login of its options into the URL that it resolves a relative target against,
    // and that one is not news.
    const vek::string_t user = GetPart(parsed, CURLUPART_USER);
    const vek::string_t password = GetPart(parsed, CURLUPART_PASSWORD);
    if (user.empty() && password.empty())
        return url;
    if (m_login.kind == Login::Kind::kNone || user != m_login.userName)
        TRACE_REQUEST(WARNING, m_log) << ": the redirect target holds a login; it is not used";
    curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
    return GetPart(parsed, CURLUPART_URL);
}

void RequestTarget::Configure(CurlHandles& curl) const {
    if (UsesLocalSocket()) {
        TRACE_REQUEST(INFO, m_log) << " Using CURLOPT_UNIX_SOCKET_PATH " << m_localSocket;
        curl.Set(CURLOPT_UNIX_SOCKET_PATH, m_localSocket.c_str());
    }
    curl.Set(CURLOPT_URL, m_url.c_str());
    vek::string_t line;
    for (const auto& [name, value] : m_headers) {
        line.assign(name).append(": ").append(value);
        curl.Headers().Append(line.c_str());
    }
    curl.Set(CURLOPT_HTTPHEADER, curl.Headers().get());
    curl.Set(CURLOPT_HEADEROPT, long{CURLHEADER_SEPARATE});
    ApplyHttpAuthOptions(m_log.tracer, curl, m_login);
}

vek::string_view_t RequestTarget::HostForCertificate() const noexcept {
    return m_replacedOrigin ? m_replacedOrigin->Host() : vek::string_view_t();
}

vek::string_view_t RequestTarget::Sni() const noexcept {
    return m_callersSni.empty() ? HostForCertificate() : m_callersSni;
}

bool HasScheme(vek::string_view_t url, std::uint32_t protocols) noexcept {
    using vek::text::StartsWithNoCase;
    return (StartsWithNoCase(url, "http:") && (protocols & redirect_protocols::kHttp)) ||
           (StartsWithNoCase(url, "https:") && (protocols & redirect_protocols::kHttps));
}

}  // namespace wirehub::http_client
