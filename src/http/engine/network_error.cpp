#include "http/engine/network_error.h"

#include <openssl/err.h>
#include <wirehub/http_result.h>

#include "tasks/asio.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

// After tasks/asio.h.
#include <boost/asio/ssl/error.hpp>

namespace wirehub {
namespace {

namespace asio_error = boost::asio::error;
using vek::trace::Hex;
using vek::trace::ToText;

constexpr std::uint32_t kCodeDigits = 8;

const char* OrEmpty(const char* text) noexcept {
    return text ? text : "";
}

// Both texts are taken at the throw: the exception may outlive the last reference to the crypto module.
vek::string_t DescribeTlsError(unsigned long value) {
    char text[256];
    ERR_error_string_n(value, text, sizeof text);
    return ToText(' ', Hex(value, kCodeDigits), " SSL error: '", text, "': lib '", OrEmpty(ERR_lib_error_string(value)),
                  "': func '", OrEmpty(ERR_func_error_string(value)), "': reason '",
                  OrEmpty(ERR_reason_error_string(value)), "'");
}

}  // namespace

vek::result_t BoostErrorCodeToResult(const boost::system::error_code& error) noexcept {
    if (!error)
        return vek::kOk;
    if (error == asio_error::eof)
        return kUnexpectedNetworkError;
    const bool fromSocket = error.category() == boost::system::system_category();
    if (!fromSocket && error.category() != boost::system::generic_category())
        return vek::kUnexpected;
    switch (error.value()) {
    case EPIPE:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
    case ECONNREFUSED:
        return kUnexpectedNetworkError;
    case ECANCELED:
        return vek::kOperationCancelled;
    case ETIME:
    case ETIMEDOUT:
        // kOperationTimeout speaks of the caller's limits, not of the kernel's.
        return fromSocket ? vek::kUnexpected : vek::kOperationTimeout;
    case ENOMEM:
        return vek::kInsufficientResources;
    default:
        return vek::kUnexpected;
    }
}

boost::system::error_code MakeTlsError(unsigned long error) noexcept {
    return {static_cast<int>(error), asio_error::get_ssl_category()};
}

bool IsTlsError(const boost::system::error_code& error) noexcept {
    return error.category() == asio_error::get_ssl_category();
}

BoostErrorCodeException::BoostErrorCodeException(const boost::system::error_code& error, vek::string_view_t message,
                                                 std::optional<vek::result_t> result, vek::SourceLocation where)
    : ResultCodeException(result.value_or(BoostErrorCodeToResult(error)), message, where),
      m_error(error),
      m_errorText(vek::string_view_t(error.message())) {}

bool BoostErrorCodeException::IsEndOfStream() const noexcept {
    return m_error == asio_error::eof;
}

bool BoostErrorCodeException::IsSendingCut() const noexcept {
    return m_error == asio_error::connection_reset || m_error == asio_error::broken_pipe;
}

bool BoostErrorCodeException::IsHandshakeAlert() const noexcept {
    constexpr int kAlerts[] = {
        SSL_R_TLSV1_ALERT_DECRYPTION_FAILED,
        SSL_R_TLSV1_ALERT_RECORD_OVERFLOW,
        SSL_R_TLSV1_ALERT_UNKNOWN_CA,
        SSL_R_TLSV1_ALERT_ACCESS_DENIED,
        SSL_R_TLSV1_ALERT_DECODE_ERROR,
        SSL_R_TLSV1_ALERT_DECRYPT_ERROR,
        SSL_R_TLSV1_ALERT_EXPORT_RESTRICTION,
        SSL_R_TLSV1_ALERT_PROTOCOL_VERSION,
        SSL_R_TLSV1_ALERT_INSUFFICIENT_SECURITY,
        SSL_R_TLSV1_ALERT_INTERNAL_ERROR,
        SSL_R_TLSV1_ALERT_INAPPROPRIATE_FALLBACK,
        SSL_R_TLSV1_ALERT_NO_RENEGOTIATION,
        SSL_R_TLSV13_ALERT_MISSING_EXTENSION,
        SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED,
    };
    return IsTlsError(m_error) &&
           std::ranges::count(kAlerts, ERR_GET_REASON(static_cast<unsigned>(m_error.value()))) != 0;
}

vek::string_t BoostErrorCodeException::DescribeCodes() const {
    // The bare message: the result code is written below in its own form, not as ResultCodeException adds it.
    const vek::wstring_t message = Exception::GetDescription();  // NOLINT(bugprone-parent-virtual-call)
    return ToText(message, message.empty() ? "" : "; boost ec: ", Hex(m_error.value(), kCodeDigits),
                  " result_t: ", Hex(GetResultCode(), kCodeDigits));
}

vek::wstring_t BoostErrorCodeException::GetDescription() const {
    return vek::text::ToWide(DescribeCodes() + " boost ec message: '" + m_errorText + "'");
}

SslErrorException::SslErrorException(const boost::system::error_code& error, vek::string_view_t message,
                                     std::optional<vek::result_t> result, vek::SourceLocation where)
    : BoostErrorCodeException(error, message, result, where),
      m_libraryText(IsTlsError(error) ? DescribeTlsError(static_cast<unsigned>(error.value())) : "") {}

vek::wstring_t SslErrorException::GetDescription() const {
    return m_libraryText.empty() ? BoostErrorCodeException::GetDescription()
                                 : vek::text::ToWide(DescribeCodes() + m_libraryText);
}

}  // namespace wirehub
