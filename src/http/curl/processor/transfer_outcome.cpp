#include "http/curl/processor/transfer_outcome.h"

#include "http/common/status.h"
#include "http/curl/curl_handles.h"

namespace wirehub::http_client {
namespace {

/// libcurl reports a proxy's refusal of CONNECT as a plain network error.
vek::result_t FailureToResult(const RequestLog& log, CURL* easy, CURLcode code) noexcept {
    const long connectCode = GetCurlNumber(easy, CURLINFO_HTTP_CONNECTCODE);
    if ((code != CURLE_RECV_ERROR && code != CURLE_COULDNT_CONNECT) || !http::status::IsError(connectCode))
        return CurlCodeToResult(code);
    TRACE_REQUEST(INFO, log) << ": special case for CURLE_RECV_ERROR & HTTP 4XX/5XX after CONNECT; code = "
                             << connectCode;
    if (connectCode == http::status::kForbidden)
        return kProxyConnectForbidden;
    return connectCode == http::status::kProxyAuthenticationRequired ? kProxyConnectNoAuth : kProxyConnectOther;
}

/// A connection that has had a GOAWAY refuses the streams above the last that the server takes, and a busy server
/// refuses streams beyond its limit. libcurl 7.88 sends a refused stream again up to five times, on whichever
/// connection to the host it finds, however many of them are going away, and then gives up with a failure to send or
/// to receive. When it learns that the connection has no stream left before it learns of the refusal, it fails at once
/// with a framing error. Either way no byte of an answer has come back; a failure to send counts only when no byte of
/// the body has gone either, or when libcurl has sent the request more than once, which it does only when the server
/// has not taken it. What libcurl says of its give-up is no sign: its error buffer keeps the first failure of the
/// transfer, from any of its attempts.
bool IsRefusedByClosingConnections(CURL* easy, CURLcode code, bool gaveUpRetrying) noexcept {
    if (GetCurlNumber(easy, CURLINFO_HEADER_SIZE) != 0 || GetCurlSize(easy, CURLINFO_SIZE_DOWNLOAD_T) != 0)
        return false;
    return code == CURLE_HTTP2 ||
           (code == CURLE_SEND_ERROR && (gaveUpRetrying || GetCurlSize(easy, CURLINFO_SIZE_UPLOAD_T) == 0)) ||
           (code == CURLE_RECV_ERROR && gaveUpRetrying);
}

}  // namespace

vek::result_t CurlCodeToResult(CURLcode code) noexcept {
    // clang-format off
    switch (static_cast<int>(code)) {
    case CURLE_UNSUPPORTED_PROTOCOL: return kUnsupportedProtocol;
    case CURLE_URL_MALFORMAT: return kInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY: return kCouldntResolveProxy;
    case CURLE_COULDNT_RESOLVE_HOST: return kCouldntResolveHost;
    case CURLE_COULDNT_CONNECT: return kCouldntConnect;
    case CURLE_REMOTE_ACCESS_DENIED: return vek::kAccessDenied;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM: return kUnexpectedNetworkError;
    case CURLE_OUT_OF_MEMORY: return vek::kOutOfMemory;
    case CURLE_OPERATION_TIMEDOUT: return vek::kOperationTimeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED: return kSslConnectError;
    case CURLE_ABORTED_BY_CALLBACK: return vek::kMediaError;
    case CURLE_TOO_MANY_REDIRECTS: return kTooManyRedirects;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return kInvalidPeerCertificate;
    case CURLE_SSL_CACERT_BADFILE: return kInvalidSslCertificatesPath;
    case kCurlCancelled: return vek::kOperationCancelled;
    default: return vek::kUnexpected;
    }
    // clang-format on
}

TransferOutcome ReadTransferOutcome(const RequestLog& log, CURL* easy, CURLcode code, bool sentAgain) noexcept {
    TransferOutcome outcome{.libraryCode = code, .serverAddress = GetCurlText(easy, CURLINFO_PRIMARY_IP)};
    TRACE_REQUEST(DEBUG, log) << ": server IP address: " << outcome.serverAddress;
    if (code != CURLE_OK) {
        outcome.result = FailureToResult(log, easy, code);
        outcome.deservesNewConnection = IsRefusedByClosingConnections(easy, code, sentAgain);
        TRACE_REQUEST(INFO, log) << " curl returned: " << code << ": '" << curl_easy_strerror(code) << "' GetLastError "
                                 << GetCurlNumber(easy, CURLINFO_OS_ERRNO);
        return outcome;
    }
    outcome.statusCode = static_cast<std::uint16_t>(GetCurlNumber(easy, CURLINFO_RESPONSE_CODE));
    if (outcome.statusCode == 0)
        VEK_TRACE_ERROR(log.tracer) << "Cant get response code: " << code;
    outcome.contentType = GetCurlText(easy, CURLINFO_CONTENT_TYPE);
    TRACE_REQUEST(INFO, log) << " curl returned Ok: " << outcome.statusCode;
    return outcome;
}

}  // namespace wirehub::http_client
