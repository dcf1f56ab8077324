#pragma once

#include <vek/ip_address.h>
#include <wirehub/proxy_settings.h>

#include "http/common/progress_reporter.h"
#include "tasks/deadline.h"
#include "tasks/streams/streams.h"

namespace wirehub::http::engine {

/// A login for the server, as narrow texts encrypted by the host's memory cryptor.
struct HttpAuthorization {
    HttpAuthorizationKind kind = HttpAuthorizationKind::kAny;
    vek::bytes_t encryptedUserName;
    vek::bytes_t encryptedPassword;
};

/// One request. The engine works on a copy.
struct HttpRequestParameters {
    /// A bit of `flags`: a request with an endpoint never goes through a proxy.
    static constexpr std::uint32_t kEndpointBypassesProxy = 1;

    vek::string_t url;
    HttpMethod method = HttpMethod::kGet;

    /// Bounds each step of the exchange: the request's head, each piece of its body, the wait for the response's
    /// head, each read of the response's body. Never the whole transfer.
    tasks::TimeoutMs requestTimeout;

    /// Bounds everything before the request is sent: lookup, connect, tunnel, TLS and revocation check.
    tasks::TimeoutMs connectTimeout;

    /// On the client's scheduler. It must know its size, and is read from its start for every exchange.
    streams::basic_istream body;

    HttpHeaders headers;

    /// Called on the client's thread.
    ProgressCallback httpProgressInfo;

    /// Where to connect in place of the URL's host, which stays the name of the server.
    std::optional<vek::network::IpEndpoint> m_endpoint;
    std::uint32_t flags = 0;

    /// Empty sends the URL's host.
    vek::string_t sni;

    std::int32_t useContentDecoders = content_decoders::kAll;
    std::uint16_t maxRedirectsCount = 0xffff;

    /// Reports every certificate failure as kInvalidPeerCertificate.
    bool hideCertificateCheckErrors = false;

    bool keepAlive = true;

    /// When present, the proxy provider is not asked.
    std::optional<ProxySettings> customProxySettings;

    std::optional<HttpAuthorization> httpAuthorization;

    /// The engine's own: an exchange that is meant to be challenged announces an empty body.
    bool bodyIsWithheld = false;

    bool HasBody() const noexcept { return method != HttpMethod::kGet && method != HttpMethod::kHead && body; }

    /// 0 without a stream, and while it is withheld.
    std::uint64_t BodySize() const {
        return body && !bodyIsWithheld && body.streambuf()->has_size() ? body.streambuf()->size() : 0;
    }
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpRequestParameters& parameters) noexcept;

/// The length that the request's Content-Length declares, which must be that of what follows the head: the body is sent
/// as the stream has it, and only when a length above 0 is declared. Anything else would leave the server waiting for
/// bytes that never come, or take the rest of the body for a request of its own. Throws kInvalidArgument.
std::uint64_t RequireHonestLength(const HttpRequestParameters& parameters, vek::string_view_t declared);

}  // namespace wirehub::http::engine
