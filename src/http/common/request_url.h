#pragma once

#include <vek/ip_address.h>

#include <memory>
#include <optional>

#include "vek/network/url.h"

namespace wirehub::http {

enum class SchemeKind : std::uint32_t { kNone = 0, kHttp = 1, kHttps = 2 };

inline constexpr std::uint16_t kHttpPort = 80;
inline constexpr std::uint16_t kHttpsPort = 443;

bool IsHttps(vek::string_view_t scheme) noexcept;

/// Throws kInvalidArgument for a scheme that is neither empty, "http" nor "https".
SchemeKind GetSchemeKind(vek::string_view_t scheme);

/// The URL's port, or its scheme's. Throws kInvalidArgument for a port that is no 16-bit number.
std::uint16_t DefaultPort(const vek::network::UrlComponents& url);

/// The URL of a request, checked and parsed, with its target encoded by EncodeUrlTarget. Copies share their text.
class RequestUrl {
public:
    /// The text is normalized by NormalizeUrl. With an `endpoint`, its address takes the place of the URL's host, and
    /// its port, unless 0, that of the port.
    /// Throws UrlSyntaxError, kInvalidArgument for a bad scheme or port, a missing host, CR, LF or NUL, or
    /// kInvalidUrl for a host that RequireValidHost refuses.
    explicit RequestUrl(vek::string_view_t text, const std::optional<vek::network::IpEndpoint>& endpoint = {});

    /// Where a Location header leads from here, without any login: a server never chooses one. A target on the same
    /// address and port keeps the replaced host.
    RequestUrl ResolveRedirect(vek::string_view_t location) const;

    /// Whether the location that ResolveRedirect made this of held a login.
    bool DroppedLogin() const noexcept { return m_droppedLogin; }

    const vek::string_t& Text() const noexcept { return *m_text; }
    const vek::network::UrlComponents& Components() const noexcept { return m_components; }
    SchemeKind Scheme() const noexcept { return m_scheme; }
    bool IsHttps() const noexcept { return m_scheme == SchemeKind::kHttps; }
    std::uint16_t Port() const noexcept { return m_port; }

    /// The host to resolve. An IPv6 address keeps its brackets.
    vek::string_view_t Host() const noexcept { return m_components.host; }

    /// The name by which the server is known: the host that an endpoint replaced, else Host().
    vek::string_view_t HostForHeaders() const noexcept { return m_replacedHost.empty() ? Host() : m_replacedHost; }

    /// What stood between a ":[" that followed the URL and the next "]".
    const vek::string_t& BracketText() const noexcept { return m_bracketText; }

    /// The host without its zone and, when the URL names a port, ":" and the port.
    vek::string_t Authority() const;

    /// The path and the query; it always starts with "/".
    vek::string_t RequestTarget() const;

    /// The target of a request line for a proxy. It has no user information.
    vek::string_t AbsoluteUrl() const;

private:
    RequestUrl() = default;

    void Parse(vek::string_view_t text);
    void PinTo(const vek::network::IpEndpoint& endpoint);

    std::shared_ptr<const vek::string_t> m_text;
    vek::network::UrlComponents m_components;
    SchemeKind m_scheme = SchemeKind::kNone;
    std::uint16_t m_port = 0;
    vek::string_t m_replacedHost;
    vek::string_t m_bracketText;
    bool m_droppedLogin = false;
};

/// `text` with each byte that may not stand in a request target as it is written "%XX": the controls, space, DEL and
/// the bytes of non-ASCII characters. What is written so already, and every other character, stays as it is.
vek::string_t EncodeTargetBytes(vek::string_view_t text);

/// `url` with an international host written as its A-labels, and what follows its authority encoded by
/// EncodeTargetBytes. A URL that does not parse stays as it is.
vek::string_t EncodeUrlTarget(vek::string_view_t url);

/// Takes any login out of `url`; true when there was one.
bool DropLogin(vek::network::UrlComponents& url);

/// Throws kInvalidUrl unless `host`, as a URL holds it, is a name in ASCII with none of the bytes that the URL standard
/// forbids in a domain (blanks, controls, DEL and the marks of other parts of a URL), or an IPv6 address in brackets,
/// with maybe a zone that holds none of them but its "%".
void RequireValidHost(vek::string_view_t host);

/// A proxy's address, which may be written as a URL or bring a port of its own, read as a URL's host and port are.
struct ProxyAddress {
    vek::string_t host;                 ///< Empty for the empty address of no proxy.
    std::optional<std::uint16_t> port;  ///< The address's own, which goes before the port given beside it.
};

/// Throws kInvalidUrl as RequireValidHost does, and kInvalidArgument for a bad port.
ProxyAddress ReadProxyAddress(vek::string_view_t address);

/// `url` as both stacks send it: encoded by EncodeUrlTarget, and with its host read as the URL standard reads it, its
/// escapes decoded and an IPv4 address in a short form written in its dotted form, so that what is connected to,
/// checked against the certificate and named in SNI and headers is the host that the URL names. Throws kInvalidUrl for
/// a host that RequireValidHost then refuses. A URL that does not parse stays as EncodeUrlTarget leaves it.
vek::string_t NormalizeUrl(vek::string_view_t url);

/// `host` without the brackets of an IPv6 literal.
vek::string_view_t StripBrackets(vek::string_view_t host) noexcept;

/// `host` without the zone of an IPv6 literal, which names an interface of this machine only and is sent to no peer
/// (RFC 6874, section 4).
vek::string_t WithoutZone(vek::string_view_t host);

}  // namespace wirehub::http
