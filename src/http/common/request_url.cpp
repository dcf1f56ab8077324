#include "http/common/request_url.h"

#include <wirehub/http_result.h>

#include <algorithm>

#include "http/common/headers.h"
#include "http/common/url_reference.h"
#include "url/escapes.h"
#include "url/host_name.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"

namespace wirehub::http {

using vek::text::EqualsNoCase;

bool IsHttps(vek::string_view_t scheme) noexcept {
    return EqualsNoCase(scheme, "https");
}

SchemeKind GetSchemeKind(vek::string_view_t scheme) {
    if (scheme.empty())
        return SchemeKind::kNone;
    if (IsHttps(scheme))
        return SchemeKind::kHttps;
    VEK_REQUIRE(EqualsNoCase(scheme, "http"), vek::kInvalidArgument, "The URL's scheme is neither http nor https");
    return SchemeKind::kHttp;
}

std::uint16_t DefaultPort(const vek::network::UrlComponents& url) {
    if (url.port.empty())
        return IsHttps(url.scheme) ? kHttpsPort : kHttpPort;
    const auto port = vek::text::ParseUInt16(url.port);
    VEK_REQUIRE(port, vek::kInvalidArgument, "The URL's port is invalid");
    return port.value;
}

namespace {

bool MustEncode(char c) noexcept {
    return c == ' ' || url_normalizer::IsControl(c) || static_cast<std::uint8_t>(c) >= 0x80;
}

/// What the URL standard forbids in a domain. Each one would end the host early in a request line, a CONNECT line or a
/// Host header, or stand for another part of a URL; a byte beyond ASCII is left only where the name could not be
/// written in A-labels.
bool IsForbiddenInName(char c) noexcept {
    return url_normalizer::IsControl(c) || url_normalizer::IsOneOf(c, " #%/:<>?@[\\]^|") ||
           static_cast<std::uint8_t>(c) >= 0x80;
}

bool IsName(vek::string_view_t host) noexcept {
    return !host.empty() && std::ranges::none_of(host, IsForbiddenInName);
}

/// An IPv6 address, and maybe a zone after its "%", which is written "%25".
bool IsIpv6Literal(vek::string_view_t literal) noexcept {
    const std::size_t zone = std::min(literal.find('%'), literal.size());
    const std::optional<vek::network::IpAddress> address = vek::network::ParseIpAddress(literal.substr(0, zone));
    return address && address->IsIpv6() &&
           std::ranges::none_of(literal.substr(zone), [](char c) { return c != '%' && IsForbiddenInName(c); });
}

vek::string_t DecodeEscapes(vek::string_view_t text) {
    vek::string_t decoded;
    while (!text.empty()) {
        const std::optional<std::uint8_t> escaped = url_normalizer::ReadEscape(text);
        decoded.push_back(static_cast<char>(escaped.value_or(text.front())));
        text.remove_prefix(escaped ? url_normalizer::kEscapeLength : 1);
    }
    return decoded;
}

/// Whether the last label is a number, which no top-level domain is: such a host can only be meant as an IPv4
/// address, and is none when it is not one.
bool EndsInANumber(vek::string_view_t host) noexcept {
    const vek::string_view_t last = host.substr(host.rfind('.') + 1);
    const bool hexadecimal = last.starts_with("0x") || last.starts_with("0X");
    const auto isDigit = [hexadecimal](char c) {
        std::uint8_t value = 0;
        return hexadecimal ? vek::text::HexDigitValue(c, value) : vek::text::IsDigit(c);
    };
    return (hexadecimal || !last.empty()) && std::ranges::all_of(last.substr(hexadecimal ? 2 : 0), isDigit);
}

/// The host as the URL standard reads it, where that is not how it is written: with its escapes decoded, and an IPv4
/// address of one to four parts, each decimal, octal or hexadecimal, with an optional final dot, in its dotted form.
/// Throws as RequireValidHost for what the reading leaves.
std::optional<vek::string_t> CanonicalHost(vek::string_view_t host) {
    if (host.starts_with('[')) {
        RequireValidHost(host);
        return std::nullopt;
    }
    // Most hosts are written as they are read, and are spared a copy.
    std::optional<vek::string_t> read;
    if (host.find('%') != host.npos) {
        read = DecodeEscapes(host);
        if (vek::string_t labels = url_normalizer::ToDnsName(*read); !labels.empty())
            read = std::move(labels);
    }
    vek::string_view_t parts = read ? *read : host;
    if (parts.size() > 1 && parts.ends_with('.'))
        parts.remove_suffix(1);
    if (const std::optional<vek::network::IpAddress> address = url_normalizer::ParseClassicIpv4(parts))
        read = vek::string_t(vek::network::FormatIpAddress(*address).View());
    else
        VEK_REQUIRE(!EndsInANumber(parts), kInvalidUrl, "The host ends in a number but is no IPv4 address");
    RequireValidHost(read ? *read : host);
    return read == host ? std::nullopt : read;
}

}  // namespace

bool DropLogin(vek::network::UrlComponents& url) {
    const bool had = !url.login.empty() || !url.password.empty() || url.emptyLogin || url.emptyPassword;
    url.login = url.password = {};
    url.emptyLogin = url.emptyPassword = false;
    return had;
}

void RequireValidHost(vek::string_view_t host) {
    const bool literal = host.starts_with('[') && host.ends_with(']');
    VEK_REQUIRE(literal ? IsIpv6Literal(host.substr(1, host.size() - 2)) : IsName(host), kInvalidUrl,
                "The host holds a byte that no host may hold");
}

ProxyAddress ReadProxyAddress(vek::string_view_t address) {
    // An empty address stands for no proxy, and the provider may give an IPv6 address without its brackets.
    if (address.empty() || (!address.starts_with('[') && vek::network::ParseIpAddress(address)))
        return {vek::string_t(address)};
    const RequestUrl url(address.find("://") == address.npos ? "http://" + vek::string_t(address)
                                                             : vek::string_t(address));
    ProxyAddress read{vek::string_t(url.Host())};
    if (!url.Components().port.empty())
        read.port = url.Port();
    return read;
}

vek::string_t EncodeTargetBytes(vek::string_view_t text) {
    vek::string_t encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        if (MustEncode(c))
            url_normalizer::AppendEscape(encoded, static_cast<std::uint8_t>(c), url_normalizer::HexCase::kUpper);
        else
            encoded.push_back(c);
    }
    return encoded;
}

vek::string_t EncodeUrlTarget(vek::string_view_t url) {
    // Most URLs have nothing to encode, and are spared a parse that the request makes anyway.
    if (std::ranges::none_of(url, MustEncode))
        return vek::string_t(url);
    vek::network::UrlComponents parts;
    try {
        parts = vek::network::ParseUrl(url);
    } catch (const vek::network::UrlSyntaxError&) {
        return vek::string_t(url);
    }
    const vek::string_view_t authorityEnd = parts.port.empty() ? parts.host : parts.port;
    const std::size_t tail = authorityEnd.empty() ? 0 : authorityEnd.data() + authorityEnd.size() - url.data();
    vek::string_t encoded(url.substr(0, tail));
    // Servers, proxies and DNS know an international host only by its A-labels.
    if (const vek::string_t name = url_normalizer::ToDnsName(parts.host); !name.empty() && name != parts.host)
        encoded.replace(parts.host.data() - url.data(), parts.host.size(), name);
    return encoded + EncodeTargetBytes(url.substr(tail));
}

vek::string_t NormalizeUrl(vek::string_view_t url) {
    vek::string_t normalized = EncodeUrlTarget(url);
    vek::network::UrlComponents parts;
    try {
        parts = vek::network::ParseUrl(normalized);
    } catch (const vek::network::UrlSyntaxError&) {
        return normalized;
    }
    if (parts.host.empty())
        return normalized;
    if (const std::optional<vek::string_t> canonical = CanonicalHost(parts.host))
        normalized.replace(parts.host.data() - normalized.data(), parts.host.size(), *canonical);
    return normalized;
}

vek::string_view_t StripBrackets(vek::string_view_t host) noexcept {
    return host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host;
}

vek::string_t WithoutZone(vek::string_view_t host) {
    const std::size_t zone = host.starts_with('[') ? host.find('%') : host.npos;
    return zone == host.npos ? vek::string_t(host) : vek::string_t(host.substr(0, zone)).append("]");
}

RequestUrl::RequestUrl(vek::string_view_t text, const std::optional<vek::network::IpEndpoint>& endpoint) {
    constexpr vek::string_view_t kBracketStart = ":[";
    const std::size_t start = text.find(kBracketStart);
    if (start != text.npos) {
        const vek::string_view_t rest = text.substr(start + kBracketStart.size());
        const std::size_t end = rest.find(']');
        VEK_REQUIRE(end != rest.npos, vek::kInvalidArgument, "The URL's \":[\" is not closed");
        m_bracketText = rest.substr(0, end);
    }
    RequireSingleLine(text);
    Parse(text.substr(0, start));
    if (endpoint)
        PinTo(*endpoint);
}

void RequestUrl::Parse(vek::string_view_t text) {
    m_text = std::make_shared<const vek::string_t>(NormalizeUrl(text));
    m_components = vek::network::ParseUrl(*m_text);
    m_scheme = GetSchemeKind(m_components.scheme);
    m_port = DefaultPort(m_components);
    VEK_REQUIRE(!Host().empty(), vek::kInvalidArgument, "The URL has no host");
}

void RequestUrl::PinTo(const vek::network::IpEndpoint& endpoint) {
    m_replacedHost = Host();
    const vek::string_t address = vek::trace::ToText(endpoint.address);
    const vek::string_t port = vek::trace::ToText(endpoint.port);
    vek::network::UrlComponents pinned = m_components;
    pinned.host = address;
    if (endpoint.port != 0)
        pinned.port = port;
    Parse(vek::network::ComposeUrl(pinned));
}

RequestUrl RequestUrl::ResolveRedirect(vek::string_view_t location) const {
    RequireSingleLine(location);
    // A relative target must not take up a login either.
    vek::network::UrlComponents base = m_components;
    DropLogin(base);
    RequestUrl target;
    target.Parse(ResolveUrlReference(base, location));
    if (vek::network::UrlComponents parts = target.m_components; DropLogin(parts)) {
        target.Parse(vek::network::ComposeUrl(parts));
        target.m_droppedLogin = true;
    }
    if (target.m_scheme == m_scheme && target.Host() == Host() && target.m_port == m_port)
        target.m_replacedHost = m_replacedHost;
    return target;
}

vek::string_t RequestUrl::Authority() const {
    vek::string_t authority = WithoutZone(Host());
    if (!m_components.port.empty())
        authority.append(":").append(m_components.port);
    return authority;
}

vek::string_t RequestUrl::RequestTarget() const {
    vek::string_t target = "/";
    target += m_components.path;
    if (!m_components.query.empty() || m_components.emptyQuery)
        target.append("?").append(m_components.query);
    return target;
}

vek::string_t RequestUrl::AbsoluteUrl() const {
    vek::string_t url = (IsHttps() ? "https://" : "http://") + Authority() + RequestTarget();
    if (m_components.emptyQuery)
        url.pop_back();
    return url;
}

}  // namespace wirehub::http
