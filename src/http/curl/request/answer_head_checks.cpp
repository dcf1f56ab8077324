#include "http/curl/request/transfer_io.h"

#include <algorithm>
#include <limits>

#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/status.h"
#include "http/curl/request/debug_trace.h"
#include "http/curl/request/ntlm_challenge.h"
#include "http/curl/tls/ssl_hooks.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"

namespace wirehub::http_client {
namespace {

constexpr std::size_t kStatusDigits = 3;

bool IsFold(vek::string_view_t line) noexcept {
    return line.starts_with(' ') || line.starts_with('\t');
}

bool IsFraming(vek::string_view_t name) noexcept {
    return vek::text::EqualsNoCase(name, http::header::kContentLength) ||
           vek::text::EqualsNoCase(name, http::header::kTransferEncoding);
}

/// A length in digits alone that a transfer can count (RFC 9110 section 8.6): libcurl 7.88 reads "+5" as 5, "0x5"
/// as 0, and takes a length beyond its counters for none.
bool IsLength(vek::string_view_t text) noexcept {
    const auto length = vek::text::ParseUnsigned<std::uint64_t>(text);
    return length && length.value <= std::uint64_t{std::numeric_limits<curl_off_t>::max()};
}

/// Framing that the engine refuses, where libcurl 7.88 frames the body by the last length or by the chunks: lengths
/// that disagree or are no number, a length beside a Transfer-Encoding, chunks that are not the last coding, and a
/// coding with parameters, which libcurl takes for an unknown one.
bool HasSoundFraming(const HttpHeaders& headers) {
    std::optional<vek::string_view_t> length;
    const bool lengthsAgree =
        http::EachListElement(headers, http::header::kContentLength, [&](vek::string_view_t value) {
            return IsLength(value) && std::exchange(length, value).value_or(value) == value;
        });
    if (!lengthsAgree || (length && http::FindHeader(headers, http::header::kTransferEncoding)))
        return false;
    return http::EachTransferCoding(headers, [](vek::string_view_t) { return true; });
}

/// The token that follows `scheme` in an element of a demand for a login, as libcurl reads it: what follows the scheme
/// and blanks, up to the end of the field. None where the element names another scheme, or the scheme alone.
std::optional<vek::string_view_t> ChallengeIn(vek::string_view_t element, vek::string_view_t scheme) noexcept {
    if (!vek::text::StartsWithNoCase(element, scheme) || element.size() == scheme.size() ||
        (element[scheme.size()] != ' ' && element[scheme.size()] != '\t'))
        return std::nullopt;
    const vek::string_view_t token = vek::text::Trim(element.substr(scheme.size()));
    return token.empty() ? std::nullopt : std::optional(token);
}

vek::string_view_t LoginDemandHeader(std::uint16_t status) noexcept {
    return status == http::status::kUnauthorized ? http::header::kWwwAuthenticate : http::header::kProxyAuthenticate;
}

}  // namespace

bool TransferIo::RenewsChallenge(std::uint16_t status) {
    using namespace http::status;
    if (status != kUnauthorized && status != kProxyAuthenticationRequired)
        return false;
    const bool challenges = !http::EachListElement(
        m_headers, LoginDemandHeader(status),
        [](vek::string_view_t element) { return !ChallengeIn(element, "NTLM") && !ChallengeIn(element, "Negotiate"); });
    // The first challenge is the exchange's own; the answer to it ends the exchange.
    return challenges && ++m_challenges[status == kUnauthorized ? 0 : 1] > 1;
}

bool TransferIo::ChallengesNtlmWeakly(std::uint16_t status) const {
    using namespace http::status;
    const bool toServer = status == kUnauthorized;
    if (!(toServer ? m_logsInToServerWithNtlm : status == kProxyAuthenticationRequired && m_tunnelLoginHoldsConnection))
        return false;
    return !http::EachListElement(m_headers, LoginDemandHeader(status), [](vek::string_view_t element) {
        const auto token = ChallengeIn(element, "NTLM");
        return !token || IsAnsweredWithNtlmV2(*token);
    });
}

bool TransferIo::IsTooLongToDrain() const {
    if (http::FindHeader(m_headers, http::header::kTransferEncoding))
        return !m_tunnelLoginHoldsConnection;
    const auto length =
        vek::text::ParseUnsigned<std::uint64_t>(http::FindHeaderValue(m_headers, http::header::kContentLength));
    return length && length.value > http::kMostDrainedBodyBytes;
}

bool TransferIo::OnStatusLine(vek::string_view_t line) {
    m_answerHeadEnded = false;
    m_decoder.reset();
    m_overHttp2 = line.starts_with("HTTP/2 ");
    m_overHttp10 = line.starts_with("HTTP/1.0 ");
    const vek::string_view_t code = line.substr(std::min(line.find(' '), line.size())).substr(1, kStatusDigits);
    // Anything but three digits is no status, and is refused at the end of the head.
    m_status = vek::text::ParseUInt16(code).value;
    // libcurl writes its own status line for an HTTP/2 answer, and takes one from an HTTP/1.1 server as well.
    if (m_overHttp2 && !m_upgradedToHttp2) {
        if (!SpeaksHttp2OverTls(m_easy)) {
            TRACE_REQUEST(ERROR, m_log) << " an HTTP/2 status line over HTTP/1.1";
            return false;
        }
    }
    if (line.starts_with("HTTP/1.1 101 ")) {
        // Frames of any of its transfers may then wait on the connection.
        m_upgradedToHttp2 = true;
        m_processor.NoteMultiplexing(m_socket);
    }
    return true;
}

bool TransferIo::IsSoundField(vek::string_view_t line) const {
    const bool sound = IsFold(line) ? m_headers.empty() || !IsFraming(m_headers.back().name)
                                    : http::IsToken(line.substr(0, line.find(':'))) && line.find(':') != line.npos;
    if (!sound)
        TRACE_REQUEST(ERROR, m_log) << " a malformed header line: '" << MaskedLines{line} << '\'';
    return sound;
}

bool TransferIo::OnEndOfHead() {
    using namespace http::status;
    const std::uint16_t status = m_status;
    if (!IsValid(status)) {
        TRACE_REQUEST(ERROR, m_log) << " no valid status: " << status;
        return false;
    }
    // Until a tunnel is open, the heads are the proxy's, and the answer has no code yet.
    const bool fromProxy = GetCurlNumber(m_easy, CURLINFO_RESPONSE_CODE) == 0;
    // What follows the head of an opened tunnel is the tunnel's, whatever the head says of a body.
    if (fromProxy && IsSuccess(status))
        return true;
    if (!HasSoundFraming(m_headers)) {
        TRACE_REQUEST(ERROR, m_log) << " the answer's headers frame its body in two ways, or in none that is sound";
        return false;
    }
    // libcurl reads the body of a proxy's demand for a login to its end, byte by byte, however long it goes on.
    if (fromProxy && status == kProxyAuthenticationRequired && IsTooLongToDrain()) {
        TRACE_REQUEST(INFO, m_log) << " the proxy's demand for a login has a body that is not worth reading";
        m_tunnelRefused = true;
        return false;
    }
    if (ChallengesNtlmWeakly(status)) {
        TRACE_REQUEST(INFO, m_log) << " the NTLM challenge is malformed, has more target information than an answer "
                                      "holds, or offers no extended session security or target information and would "
                                      "be answered with NTLMv1 and LM responses, which give the password's hash away; "
                                      "the login has failed";
        (fromProxy ? m_tunnelRefused : m_challengeKept) = true;
        return false;
    }
    // libcurl answers each new challenge of NTLM or Negotiate for as long as the peer sends them.
    if (RenewsChallenge(status)) {
        TRACE_REQUEST(INFO, m_log) << " the answer to a challenge is challenged again; the login has failed";
        (fromProxy ? m_tunnelRefused : m_challengeKept) = true;
        return false;
    }
    ChooseDecoder();
    // The proxy's answers to CONNECT come before the request has gone.
    if (IsInterim(status) || m_overHttp2 || fromProxy)
        return true;
    // RFC 9112 section 6.1.
    if (m_overHttp10 && http::FindHeader(m_headers, http::header::kTransferEncoding))
        CloseConnectionAfter("an HTTP/1.0 answer in a transfer coding");
    // The server would read the next request for the rest of this one.
    if (IsUploadUnfinished())
        CloseConnectionAfter("the answer has come before the whole body went");
    // libcurl drops what follows such an answer in the same read, and reuses the connection: only its account tells.
    if (status == http::status::kNoContent || status == http::status::kNotModified || m_answersHead ||
        http::FindHeader(m_headers, http::header::kTransferEncoding))
        curl_easy_setopt(m_easy, CURLOPT_VERBOSE, 1L);
    return true;
}

void TransferIo::CloseConnectionAfter(const char* reason) noexcept {
    TRACE_REQUEST(INFO, m_log) << " the connection closes after this transfer: " << reason;
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
}

}  // namespace wirehub::http_client
