#pragma once

#include <boost/system/error_code.hpp>
#include <optional>

#include "vek/error/exception.h"

namespace wirehub {

/// The result code of a socket error that has none of its own.
vek::result_t BoostErrorCodeToResult(const boost::system::error_code& error) noexcept;

/// An entry of OpenSSL's error queue, in the socket library's TLS category.
boost::system::error_code MakeTlsError(unsigned long error) noexcept;
bool IsTlsError(const boost::system::error_code& error) noexcept;

/// A failure of the socket library.
class BoostErrorCodeException : public vek::ResultCodeException {
public:
    BoostErrorCodeException(const boost::system::error_code& error, vek::string_view_t message,
                            std::optional<vek::result_t> result = {},
                            vek::SourceLocation where = vek::SourceLocation::current());

    const boost::system::error_code& ErrorCode() const noexcept { return m_error; }

    /// The peer closed the connection in an orderly way.
    bool IsEndOfStream() const noexcept;

    /// The peer has reset the connection or closed it for reading, so that nothing more can be sent on it.
    bool IsSendingCut() const noexcept;

    /// The peer sent one of the TLS alerts that refuse a handshake. In TLS 1.3 they arrive with the first read.
    bool IsHandshakeAlert() const noexcept;

    vek::wstring_t GetDescription() const override;

protected:
    /// The message, the error's value and the result code.
    vek::string_t DescribeCodes() const;

private:
    boost::system::error_code m_error;
    vek::string_t m_errorText;
};

/// A failure of OpenSSL.
class SslErrorException : public BoostErrorCodeException {
public:
    SslErrorException(const boost::system::error_code& error, vek::string_view_t message,
                      std::optional<vek::result_t> result = {},
                      vek::SourceLocation where = vek::SourceLocation::current());

    vek::wstring_t GetDescription() const override;

private:
    vek::string_t m_libraryText;
};

}  // namespace wirehub
