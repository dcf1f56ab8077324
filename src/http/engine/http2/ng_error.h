#pragma once

#include <boost/system/error_code.hpp>

#include "vek/error/exception.h"

namespace wirehub {

/// "NGHTTP2_NO_ERROR" and its kin, or "Unknown".
vek::string_view_t Http2ErrorName(std::uint32_t code) noexcept;

/// A failure of an HTTP/2 stream or session.
class NgHttpErrorCodeException : public vek::ResultCodeException {
public:
    NgHttpErrorCodeException(vek::result_t result, std::uint32_t errorCode,
                             vek::SourceLocation where = vek::SourceLocation::current(), bool servedOthers = false)
        : ResultCodeException(result, {}, where), m_errorCode(errorCode), m_servedOthers(servedOthers) {}

    std::uint32_t ErrorCode() const noexcept { return m_errorCode; }

    /// The server has not read the stream, which may therefore be sent again (RFC 9113, 8.7).
    bool WasRefused() const noexcept;

    /// Refused at a GOAWAY that came after the server had taken others on the connection: it ends its connections
    /// after a number of requests, and is no busier for that.
    bool WasRefusedWhileServingOthers() const noexcept { return WasRefused() && m_servedOthers; }

    vek::wstring_t GetDescription() const override;

private:
    std::uint32_t m_errorCode;
    bool m_servedOthers;
};

namespace http::engine {

/// Where the exception being handled was thrown, when it tells; else `here`.
vek::SourceLocation ThrowSite(vek::SourceLocation here = vek::SourceLocation::current()) noexcept;

/// Why a stream has failed: a value, so that each request of a broken session throws an exception of its own.
struct Http2Failure {
    Http2Failure(vek::result_t code, std::uint32_t http2Error = 0, const boost::system::error_code& socketError = {},
                 vek::SourceLocation place = vek::SourceLocation::current()) noexcept
        : result(code), ngError(http2Error), boostError(socketError), where(place) {}

    /// BoostErrorCodeException for an error of the socket, else NgHttpErrorCodeException.
    [[noreturn]] void Throw() const;

    vek::result_t result;
    std::uint32_t ngError;
    boost::system::error_code boostError;
    vek::SourceLocation where;
    bool servedOthers = false;  ///< As NgHttpErrorCodeException::WasRefusedWhileServingOthers.
};

}  // namespace http::engine
}  // namespace wirehub
