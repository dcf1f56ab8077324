#pragma once

#include <wirehub/http_types.h>

namespace wirehub::http {

namespace header {
inline constexpr vek::string_view_t kAccept = "Accept";
inline constexpr vek::string_view_t kAcceptEncoding = "Accept-Encoding";
inline constexpr vek::string_view_t kAuthorization = "Authorization";
inline constexpr vek::string_view_t kConnection = "Connection";
inline constexpr vek::string_view_t kContentEncoding = "Content-Encoding";
inline constexpr vek::string_view_t kContentLength = "Content-Length";
inline constexpr vek::string_view_t kCookie = "Cookie";
inline constexpr vek::string_view_t kExpect = "Expect";
inline constexpr vek::string_view_t kHost = "Host";
inline constexpr vek::string_view_t kLocation = "Location";
inline constexpr vek::string_view_t kProxyAuthenticate = "Proxy-Authenticate";
inline constexpr vek::string_view_t kProxyAuthorization = "Proxy-Authorization";
inline constexpr vek::string_view_t kProxyConnection = "Proxy-Connection";
inline constexpr vek::string_view_t kSetCookie = "Set-Cookie";
inline constexpr vek::string_view_t kTransferEncoding = "Transfer-Encoding";
inline constexpr vek::string_view_t kUserAgent = "User-Agent";
inline constexpr vek::string_view_t kWwwAuthenticate = "WWW-Authenticate";
}  // namespace header

/// The first header of that name, or null.
const HttpHeaderItem* FindHeader(const HttpHeaders& headers, vek::string_view_t name) noexcept;

/// The value of the first header of that name, or an empty one.
vek::string_view_t FindHeaderValue(const HttpHeaders& headers, vek::string_view_t name) noexcept;

void AddHeader(HttpHeaders& headers, vek::string_view_t name, vek::string_view_t value);

/// What stands before the first ";".
vek::string_view_t StripHeaderParameters(vek::string_view_t value) noexcept;

/// Where `pattern` first stands at or after `start`, in any case of its ASCII letters, or npos.
std::size_t FindNoCase(vek::string_view_t text, std::size_t start, vek::string_view_t pattern) noexcept;

/// Throws kInvalidArgument for CR, LF or NUL in a URL, header name or header value: sent as it is, such a text would
/// end its line and start one of its author's choosing.
void RequireSingleLine(vek::string_view_t text);

/// Throws kInvalidArgument unless every name is an RFC 9110 token and no value holds CR, LF or NUL. A blank or a colon
/// in a name would make a field that the server reads under another name, and that no trace masks.
/// A field name, or any token of RFC 9110 section 5.6.2.
bool IsToken(vek::string_view_t text) noexcept;

void RequireValidHeaders(const HttpHeaders& headers);

}  // namespace wirehub::http
