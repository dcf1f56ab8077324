/*
 * Turns failures of HTTP/2 streams and sessions into exceptions and readable text. A failure
 * travels as an Http2Failure value and becomes an exception only in Throw, which passes on the
 * source location recorded with it.
 */
#include "http/engine/http2/ng_error.h"

#include <nghttp2/nghttp2.h>

#include "http/engine/network_error.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub {

vek::string_view_t Http2ErrorName(std::uint32_t code) noexcept {
    // The code is the index, so the order must follow the protocol's numbering from 0: 7 gives
    // NGHTTP2_REFUSED_STREAM, and 14 is past the end and gives Unknown.
    constexpr vek::string_view_t kNames[] = {
        "NGHTTP2_NO_ERROR",
        "NGHTTP2_PROTOCOL_ERROR",
        "NGHTTP2_INTERNAL_ERROR",
        "NGHTTP2_FLOW_CONTROL_ERROR",
        "NGHTTP2_SETTINGS_TIMEOUT",
        "NGHTTP2_STREAM_CLOSED",
        "NGHTTP2_FRAME_SIZE_ERROR",
        "NGHTTP2_REFUSED_STREAM",
        "NGHTTP2_CANCEL",
        "NGHTTP2_COMPRESSION_ERROR",
        "NGHTTP2_CONNECT_ERROR",
        "NGHTTP2_ENHANCE_YOUR_CALM",
        "NGHTTP2_INADEQUATE_SECURITY",
        "NGHTTP2_HTTP_1_1_REQUIRED",
    };
    return code < std::size(kNames) ? kNames[code] : "Unknown";
}

vek::wstring_t NgHttpErrorCodeException::GetDescription() const {
    using vek::trace::Hex;
    constexpr std::uint32_t kCodeDigits = 8;
    return vek::text::ToWide(vek::trace::ToText(Hex(m_errorCode, kCodeDigits),
                                                " result_t: ", Hex(GetResultCode(), kCodeDigits),
                                                " nghttp2 ec message: '", Http2ErrorName(m_errorCode), "'"));
}

bool NgHttpErrorCodeException::WasRefused() const noexcept {
    return m_errorCode == NGHTTP2_REFUSED_STREAM;
}

vek::SourceLocation http::engine::ThrowSite(vek::SourceLocation here) noexcept {
    try {
        // Rethrows the current exception to learn its type. Call this only while one is being
        // handled: without one, the bare throw ends the program.
        throw;
    } catch (const vek::exception& failure) {
        return failure.Where();
    } catch (...) {
        return here;
    }
}

void http::engine::Http2Failure::Throw() const {
    // An HTTP/2 error code takes precedence when both are set; the socket's error is thrown only
    // when ngError is 0.
    if (boostError && ngError == 0)
        throw BoostErrorCodeException(boostError, {}, result, where);
    throw NgHttpErrorCodeException(result, ngError, where, servedOthers);
}

}  // namespace wirehub
