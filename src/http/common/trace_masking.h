#pragma once

#include "vek/trace/stream.h"

// Logins never reach a trace, whatever the host's category filter allows. For URLs see vek/network/mask_url.h.

namespace wirehub::http {

/// Header lines, with each value of Authorization, Proxy-Authorization, Cookie and Set-Cookie written as "???".
/// Nothing is written after the fifth such value.
struct TraceMaskedHeaders {
    vek::string_view_t text;
};

/// Where in `text` the first name whose value TraceMaskedHeaders masks has its last word ("Cookie:" of "Set-Cookie:"),
/// or npos. A URL after it is part of that value.
std::size_t FindMaskedHeader(vek::string_view_t text) noexcept;

/// The value of one header, or "???" when its name is one of those four.
vek::string_view_t MaskHeaderValue(vek::string_view_t name, vek::string_view_t value) noexcept;

/// The same as a trace operand, which also masks the password in the URL of a Location, and the token of an NTLM or
/// Negotiate challenge.
struct TraceHeaderValue {
    vek::string_view_t name;
    vek::string_view_t value;
};

/// "name: value", masked alike.
struct TraceHttp2HeaderPair {
    vek::string_view_t name;
    vek::string_view_t value;
};

/// Two hexadecimal digits for each byte of a body, or nothing when protected data may not be traced.
struct TraceContent {
    vek::bytes_view_t bytes;
    bool allowed;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceMaskedHeaders headers) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceHeaderValue item) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceHttp2HeaderPair pair) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceContent content) noexcept;

}  // namespace wirehub::http
