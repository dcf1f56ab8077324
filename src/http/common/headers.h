#pragma once

#include <algorithm>

#include <wirehub/http_types.h>

#include "vek/text/ascii.h"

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

namespace transfer_coding {
inline constexpr vek::string_view_t kChunked = "chunked";
inline constexpr vek::string_view_t kIdentity = "identity";
}  // namespace transfer_coding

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

/// A field name, or any token of RFC 9110 section 5.6.2.
bool IsToken(vek::string_view_t text) noexcept;

/// Throws kInvalidArgument unless every name is an RFC 9110 token and no value holds CR, LF or NUL. A blank or a colon
/// in a name would make a field that the server reads under another name, and that no trace masks.
void RequireValidHeaders(const HttpHeaders& headers);

/// Calls `visit` with each element of one field's comma-separated `values`, in order, until it says no. An empty
/// element counts for nothing (RFC 9110 section 5.6.1).
template <class Visit>
bool EachElement(vek::string_view_t values, Visit&& visit) {
    while (!values.empty()) {
        const std::size_t comma = std::min(values.find(','), values.size());
        const vek::string_view_t element = vek::text::Trim(values.substr(0, comma));
        values.remove_prefix(std::min(comma + 1, values.size()));
        if (!element.empty() && !visit(element))
            return false;
    }
    return true;
}

/// Calls `visit` with each element of the fields named `name`, in order, until it says no; the one `visit` sees them
/// all.
template <class Visit>
bool EachListElement(const HttpHeaders& headers, vek::string_view_t name, Visit visit) {
    for (const HttpHeaderItem& header : headers) {
        if (vek::text::EqualsNoCase(header.name, name) && !EachElement(header.value, visit))
            return false;
    }
    return true;
}

/// Calls `visit` with each coding that the Transfer-Encoding fields name, in order, until it says no. The walk says no
/// itself to a coding after chunks, which are applied once and last (RFC 9112 section 6.1), and to a field after them
/// even where it names none, which a reader that takes the fields one by one may see as a second framing; and to a
/// coding that is not a bare name: none that either stack knows takes a parameter (RFC 9112 section 7), and chunks
/// with one are chunks to some readers and an unknown coding to others.
template <class Visit>
bool EachTransferCoding(const HttpHeaders& headers, Visit visit) {
    bool afterChunks = false;
    for (const HttpHeaderItem& header : headers) {
        if (!vek::text::EqualsNoCase(header.name, header::kTransferEncoding))
            continue;
        const bool sound = !afterChunks && EachElement(header.value, [&](vek::string_view_t coding) {
            if (afterChunks || !IsToken(coding))
                return false;
            afterChunks = vek::text::EqualsNoCase(coding, transfer_coding::kChunked);
            return visit(coding);
        });
        if (!sound)
            return false;
    }
    return true;
}

}  // namespace wirehub::http
