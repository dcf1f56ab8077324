#pragma once

#include "http/common/request_url.h"
#include "http/curl/request/request_parameters.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

/// Where a request goes, and what it carries that is meant for that place alone: its headers, its login and the names
/// of a server behind a fixed endpoint. It moves on with each redirect.
class RequestTarget {
public:
    /// Throws kInvalidArgument when the URL or a header could start a line of its own.
    RequestTarget(const RequestLog& log, const CurlRequestParameters& parameters);

    /// Normalizes the URL as the engine does and makes the origin known. Throws for a URL that libcurl does not take,
    /// and kInvalidUrl for a host that no host may hold.
    void Parse();
    /// Takes what ReadRedirectUrl gives, which is encoded as the first URL is, and normalizes its host as the first.
    void FollowRedirect(vek::string_view_t url);

    /// Where the answer to `easy` points to; empty when it does not. libcurl knows that only of a transfer that it
    /// has ended itself: of one that ended early, the answer's `location` tells it.
    vek::string_t ReadRedirectUrl(CURL* easy, vek::string_view_t location) const;

    void Configure(CurlHandles& curl) const;

    /// With the address of a fixed endpoint in place of the host.
    const vek::string_t& Url() const noexcept { return m_url; }

    /// The scheme, host and port of Url() as libcurl reads them.
    const http::RequestUrl& Origin() const { return m_origin.value(); }
    bool IsParsed() const noexcept { return m_origin.has_value(); }

    /// The host that a fixed endpoint has replaced; empty without one.
    vek::string_view_t HostForCertificate() const noexcept;

    /// The name that the server must prove.
    vek::string_view_t ServerName() const { return m_replacedOrigin ? m_replacedOrigin->Host() : Origin().Host(); }

    /// Empty when libcurl's own choice stands.
    vek::string_view_t Sni() const noexcept;

    bool UsesLocalSocket() const noexcept { return !m_localSocket.empty(); }
    const Login& GetLogin() const noexcept { return m_login; }

private:
    vek::string_t ResolveLocation(vek::string_view_t location) const;
    vek::string_t ResolveUnreadable(vek::string_view_t target, vek::string_t encoded) const;
    void TakeLocalSocketFromUrl();
    void PinToEndpoint();

    const RequestLog m_log;
    vek::string_t m_url;
    HttpHeaders m_headers;
    Login m_login;
    const vek::string_t m_callersSni;
    vek::string_t m_localSocket;
    std::optional<http::RequestUrl> m_origin;

    // Until a redirect leaves the fixed endpoint.
    std::optional<vek::network::IpEndpoint> m_endpoint;
    std::optional<http::RequestUrl> m_replacedOrigin;
};

/// Whether `url` has one of the schemes that the redirect_protocols bits in `protocols` name.
bool HasScheme(vek::string_view_t url, std::uint32_t protocols) noexcept;

}  // namespace wirehub::http_client
