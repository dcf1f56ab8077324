#include "http/curl/request/transfer_io.h"

#include <algorithm>

#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/status.h"
#include "http/curl/request/debug_trace.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/text/ascii.h"

namespace wirehub::http_client {
namespace {

constexpr std::size_t kLongestWithheldBody = 256 * 1024;
constexpr std::size_t kDecodedPieceBytes = CURL_MAX_WRITE_SIZE;
constexpr std::size_t kUsualFieldCount = 16;
/// How long a server that has answered may take no more of the body before the upload ends. One that still reads it
/// gets it all.
constexpr std::chrono::milliseconds kUnreadBodyPatience{1000};

bool IsEndOfHead(vek::string_view_t line) noexcept {
    return line == "\r\n" || line == "\n";
}

vek::result_t Rewind(vek::IIO& stream) {
    std::uint64_t position = 0;
    return stream.Seek(vek::SeekOrigin::kBegin, 0, position);
}

}  // namespace

void ParseHeaderLines(vek::string_view_t text, HttpHeaders& headers) {
    if (text.starts_with("HTTP/")) {
        headers.clear();
        // Room for a usual head, so that a head's fields do not move again and again as it arrives line by line.
        headers.reserve(kUsualFieldCount);
        return;
    }
    // string_view::find_first_of looks each character up in its set by a call of its own.
    const auto endsLine = [](char c) { return c == '\r' || c == '\n'; };
    for (auto lineEnd = std::ranges::find_if(text, endsLine); lineEnd != text.end();
         lineEnd = std::ranges::find_if(text, endsLine)) {
        const vek::string_view_t line(text.begin(), lineEnd);
        if (const std::size_t colon = line.find(':'); colon != line.npos)
            http::AddHeader(headers, line.substr(0, colon),
                            line.substr(std::min(line.find_first_not_of(' ', colon + 1), line.size())));
        text.remove_prefix(line.size() + 1);
    }
}

TransferIo::TransferIo(const RequestLog& log, const CurlRequestParameters& request,
                       AsyncHttpRequestProcessor& processor) noexcept
    : m_log(log),
      m_body(request.body.get()),
      m_sink(request.sink.get()),
      m_stallLimit(request.StallLimit()),
      m_processor(processor),
      m_contentDecoders(http::ContentDecodersFor(request.settings.acceptEncoding)),
      m_asksForCodings(!request.settings.acceptEncoding.empty()),
      m_followsRedirects(request.options.MaximumRedirectsCount != 0),
      m_logsInToServerWithNtlm(request.login.kind == Login::Kind::kNtlm),
      m_answersHead(request.method == HttpMethod::kHead) {}

void TransferIo::Configure(CurlHandles& curl, bool throughProxy, bool tunnelLoginHoldsConnection,
                           bool loginDemandAnswered) {
    ResetInputOutputIo();
    m_easy = curl.Easy();
    m_throughProxy = throughProxy;
    m_tunnelLoginHoldsConnection = tunnelLoginHoldsConnection;
    m_loginDemandAnswered = throughProxy && loginDemandAnswered;
    curl.Set(CURLOPT_READFUNCTION, &OnBytes<&TransferIo::ReadFromIO, CURL_READFUNC_ABORT>);
    curl.Set(CURLOPT_READDATA, this);
    curl.Set(CURLOPT_SEEKFUNCTION, &OnSeek);
    curl.Set(CURLOPT_SEEKDATA, this);
    curl.Set(CURLOPT_HEADERFUNCTION, &OnBytes<&TransferIo::WriteHeader, 0>);
    curl.Set(CURLOPT_HEADERDATA, this);
    curl.Set(CURLOPT_WRITEFUNCTION, &OnBytes<&TransferIo::WriteToIO, 0>);
    curl.Set(CURLOPT_WRITEDATA, this);
}

void TransferIo::Finish() {
    VEK_REQUIRE(!m_loginDemandLeft, vek::kUnexpected,
                "The proxy's demand for a login is the answer, and was cut short");
    if (!m_withheldBody.empty())
        VEK_REQUIRE(Deliver(m_withheldBody) == m_withheldBody.size(), vek::kUnexpected, "The sink has failed");
}

void TransferIo::ResetInputOutputIo() {
    m_headers.clear();
    m_answerHeadEnded = m_uploadEndedEarly = m_stalled = m_upgradedToHttp2 = m_redirectBodyLeft = m_tunnelRefused =
        m_challengeKept = m_loginDemandLeft = false;
    m_challenges = {};
    m_droppedBodyBytes = 0;
    m_headBytes = m_movedBytes = 0;
    m_socket = CURL_SOCKET_BAD;
    m_lastMove.reset();
    m_decoder.reset();
    m_insideCompressedStream = false;
    m_sentAfterAnswer = -1;
    m_withheldBody.clear();
    // A body that cannot seek is good for one reading.
    if (const vek::result_t result = m_body ? Rewind(*m_body) : vek::kOk; std::exchange(m_bodyWasRead, false))
        VEK_CHECK_RESULT(result, "The body cannot be sent again");
    if (std::exchange(m_sinkWasWritten, false)) {
        TRACE_REQUEST(DEBUG, m_log) << ": ResetInputOutputIo";
        VEK_CHECK_RESULT(m_sink->SetSize(0), "The sink holds an earlier answer");
        VEK_CHECK_RESULT(Rewind(*m_sink), "The sink holds an earlier answer");
    }
}

std::size_t TransferIo::ReadFromIO(std::span<char> buffer) {
    std::size_t total = 0;
    for (std::uint32_t read = 1; m_body && read != 0 && total < buffer.size(); total += read) {
        m_bodyWasRead = true;
        const vek::result_t result =
            m_body->Read(&buffer[total], static_cast<std::uint32_t>(buffer.size() - total), read);
        if (vek::Failed(result)) {
            TRACE_REQUEST(ERROR, m_log) << "ReadFromIO: " << m_body << " m_inputIo Read failed " << ResultText(result);
            return CURL_READFUNC_ABORT;
        }
    }
    TRACE_REQUEST(DEBUG, m_log) << " ReadFromIo " << m_body << " : readed " << total;
    return total;
}

int TransferIo::SeekIO(curl_off_t offset, int origin) {
    TRACE_REQUEST(DEBUG, m_log) << " SeekIO " << m_body << " offset " << offset << " from " << origin;
    if (!m_body)
        return CURL_SEEKFUNC_OK;
    using enum vek::SeekOrigin;
    std::uint64_t position = 0;
    const vek::result_t result = m_body->Seek(origin == SEEK_CUR   ? kCurrent
                                              : origin == SEEK_END ? kEnd
                                                                   : kBegin,
                                              offset, position);
    if (vek::Succeeded(result))
        return CURL_SEEKFUNC_OK;
    TRACE_REQUEST(ERROR, m_log) << "SeekIO: m_inputIo Seek failed " << ResultText(result);
    return CURL_SEEKFUNC_FAIL;
}

std::size_t TransferIo::WriteHeader(std::span<char> line) {
    const vek::string_view_t text(line.data(), line.size());
    m_headBytes += std::ssize(line);
    const bool sound = text.starts_with("HTTP/") ? OnStatusLine(text)
                       : IsEndOfHead(text)       ? std::exchange(m_answerHeadEnded, true) || OnEndOfHead()
                                                 : IsSoundField(text);
    if (!sound)
        return 0;
    ParseHeaderLines(text, m_headers);
    // Over HTTP/2, libcurl 7.88 hands a head over in pieces no larger than its receive buffer, and the rest of the
    // head, with whatever came after it, only once the connection has more to read.
    if (m_overHttp2)
        m_processor.PerformAgain();
    TRACE_REQUEST(DEBUG, m_log) << " WriteHeader: 1 x " << line.size() << " : '" << MaskedLines{text}
                                << "' : " << m_headers.size();
    return line.size();
}

std::size_t TransferIo::WriteToIO(std::span<char> bytes) {
    const long status = GetCurlNumber(m_easy, CURLINFO_RESPONSE_CODE);
    TRACE_REQUEST(DEBUG, m_log) << " WriteToIO " << bytes.size() << " bytes; connect code "
                                << GetCurlNumber(m_easy, CURLINFO_HTTP_CONNECTCODE) << "; responsecode " << status;
    if (m_followsRedirects && http::status::IsFollowedRedirect(status) &&
        !http::FindHeaderValue(m_headers, http::header::kLocation).empty()) {
        TRACE_REQUEST(INFO, m_log) << " WriteToIO: Ignoring redirect server response";
        m_redirectBodyLeft = !DropsBody(bytes.size(), "redirect");
        return m_redirectBodyLeft ? 0 : bytes.size();
    }
    // Read so far, the body of a demand that the next attempt answers keeps its connection; it is held back below, in
    // case that the demand is the answer after all.
    if (m_loginDemandAnswered && status == http::status::kProxyAuthenticationRequired) {
        m_loginDemandLeft = !DropsBody(bytes.size(), "proxy's demand for a login");
        if (m_loginDemandLeft)
            return 0;
    }
    if (!m_sink)
        return bytes.size();
    if (m_throughProxy && http::status::IsAboutProxy(status) && !m_sinkWasWritten) {
        if (m_withheldBody.append(bytes.data(), bytes.size()).size() > kLongestWithheldBody) {
            Finish();
            m_withheldBody.clear();
        }
        return bytes.size();
    }
    return Deliver(bytes);
}

bool TransferIo::DropsBody(std::size_t bytes, const char* what) {
    m_droppedBodyBytes += bytes;
    // libcurl would read for as long as the server sends.
    if (m_droppedBodyBytes <= http::kMostDrainedBodyBytes)
        return true;
    TRACE_REQUEST(INFO, m_log) << " the " << what << "'s body goes on past " << http::kMostDrainedBodyBytes
                               << " bytes; it is left unread";
    return false;
}

void TransferIo::ChooseDecoder() {
    // libcurl undoes a coding of the message, which is never passed on as the body, in the one stage in which it
    // undoes that of the content, and only when it undoes both.
    const bool transferCoded = !http::EachTransferCoding(m_headers, [](vek::string_view_t name) {
        return vek::text::EqualsNoCase(name, http::transfer_coding::kChunked) ||
               vek::text::EqualsNoCase(name, http::transfer_coding::kIdentity);
    });
    const vek::string_view_t coding = http::FindHeaderValue(m_headers, http::header::kContentEncoding);
    m_decoder = transferCoded ? nullptr : http::ChooseContentDecoder(m_log.tracer, m_contentDecoders, coding);
    m_decoded.resize(m_decoder ? kDecodedPieceBytes : 0);
    if (!m_asksForCodings)
        return;
    // libcurl knows codings that the engine does not, br and zstd, x-gzip, or several in a row: those it decodes, as it
    // did all before, and so fails a coding that nobody knows.
    const bool leftToLibcurl =
        transferCoded || (!m_decoder && !coding.empty() &&
                          !vek::text::EqualsNoCase(vek::text::Trim(coding), http::transfer_coding::kIdentity));
    if (leftToLibcurl)
        TRACE_REQUEST(INFO, m_log) << " libcurl decodes the body's codings " << coding;
    curl_easy_setopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, leftToLibcurl ? 1L : 0L);
}

std::size_t TransferIo::Deliver(std::span<const char> bytes) {
    return m_decoder ? Decode(vek::AsBytes(vek::string_view_t(bytes.data(), bytes.size()))) : WriteToSink(bytes);
}

// As the engine does: bytes behind the end of the compressed stream are dropped.
std::size_t TransferIo::Decode(vek::bytes_view_t input) {
    const std::size_t size = input.size();
    for (bool more = true; more;) {
        const http::DecodeResult step = m_decoder->Decompress(input, m_decoded);
        const std::span<const char> decoded(reinterpret_cast<const char*>(m_decoded.data()), step.outputBytesProduced);
        if (WriteToSink(decoded) != decoded.size())
            return 0;
        input = input.subspan(step.inputBytesProcessed);
        m_insideCompressedStream = !step.done;
        more = !step.done && (!input.empty() || step.outputBytesProduced == m_decoded.size());
    }
    return size;
}

std::size_t TransferIo::WriteToSink(std::span<const char> bytes) {
    std::size_t total = 0;
    for (std::uint32_t written = 1; written != 0 && total < bytes.size(); total += written) {
        m_sinkWasWritten = true;
        const vek::result_t result =
            m_sink->Write(&bytes[total], static_cast<std::uint32_t>(bytes.size() - total), written);
        if (vek::Failed(result)) {
            TRACE_REQUEST(ERROR, m_log) << " WriteToIO: IIO::Write() failed, " << ResultText(result);
            break;
        }
    }
    TRACE_REQUEST(DEBUG, m_log) << " WriteToIO " << bytes.size() << " finished. bytesWritten " << total;
    return total;
}

bool TransferIo::HasWholeAnswer() const {
    const auto status = static_cast<std::uint16_t>(GetCurlNumber(m_easy, CURLINFO_RESPONSE_CODE));
    if (!m_answerHeadEnded || status < http::status::kOk)
        return false;
    const curl_off_t length = GetCurlSize(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T);
    return status == http::status::kNoContent ||
           (length >= 0 && GetCurlSize(m_easy, CURLINFO_SIZE_DOWNLOAD_T) == length);
}

bool TransferIo::IsFramedByItsEnd() const {
    using namespace http::status;
    const auto status = static_cast<std::uint16_t>(GetCurlNumber(m_easy, CURLINFO_RESPONSE_CODE));
    return m_answerHeadEnded && !m_overHttp2 && !m_answersHead && status >= kOk && status != kNoContent &&
           status != kNotModified && GetCurlSize(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T) < 0 &&
           !http::FindHeader(m_headers, http::header::kTransferEncoding);
}

bool TransferIo::IsUploadUnfinished() const {
    return m_uploadEndedEarly || (m_body && GetCurlSize(m_easy, CURLINFO_SIZE_UPLOAD_T) <
                                                GetCurlSize(m_easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T));
}

void TransferIo::OnRequestLeaving() noexcept {
    m_lastMove = std::chrono::steady_clock::now();
}

bool TransferIo::EndsTransfer(curl_off_t received, curl_off_t toSend, curl_off_t sent) noexcept {
    vek::Guard(m_log.tracer, kTag, [&] {
        m_uploadEndedEarly = IsBodyUnread(toSend, sent);
        m_stalled = HasStalled(m_headBytes + received + sent);
    });
    return m_uploadEndedEarly || m_stalled;
}

bool TransferIo::HasStalled(curl_off_t moved) {
    if (!m_lastMove)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (std::exchange(m_movedBytes, moved) != moved)
        m_lastMove = now;
    if (m_headDeadline && !m_answerHeadEnded) {
        if (now >= *m_headDeadline) {
            TRACE_REQUEST(INFO, m_log) << " the answer has not come within the request's time-out";
            return true;
        }
        m_processor.ComeBackBy(*m_headDeadline);
    }
    if (now - *m_lastMove < m_stallLimit) {
        m_processor.ComeBackBy(*m_lastMove + m_stallLimit);
        return false;
    }
    TRACE_REQUEST(INFO, m_log) << " the transfer has moved nothing for " << m_stallLimit.count() << " ms";
    return true;
}

bool TransferIo::IsBodyUnread(curl_off_t toSend, curl_off_t sent) {
    if (sent >= toSend ||
        !http::status::IsSuccess(static_cast<std::uint16_t>(GetCurlNumber(m_easy, CURLINFO_RESPONSE_CODE))) ||
        !HasWholeAnswer())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (std::exchange(m_sentAfterAnswer, sent) != sent)
        m_uploadStalledSince = now;
    if (now - m_uploadStalledSince < kUnreadBodyPatience)
        return false;
    TRACE_REQUEST(INFO, m_log) << " the server has answered and takes no more of the body: " << sent << '/' << toSend
                               << " sent";
    return true;
}

CURLcode TransferIo::OnTransferEnded(CURLcode code, bool lacksCloseNotify) const {
    if (code == CURLE_ABORTED_BY_CALLBACK && m_stalled)
        return CURLE_OPERATION_TIMEDOUT;
    if (code == CURLE_WRITE_ERROR && (m_redirectBodyLeft || m_loginDemandLeft || m_challengeKept))
        return CURLE_OK;
    // As libcurl reports a refused tunnel once it has read the refusal.
    if (code == CURLE_WRITE_ERROR && m_tunnelRefused)
        return CURLE_RECV_ERROR;
    if (code == CURLE_OK && !m_answerHeadEnded) {
        TRACE_REQUEST(INFO, m_log) << " the connection has closed in the head of the answer";
        return CURLE_PARTIAL_FILE;
    }
    if (code == CURLE_OK && m_insideCompressedStream) {
        TRACE_REQUEST(INFO, m_log) << " the body ends in the middle of its compressed stream";
        return CURLE_BAD_CONTENT_ENCODING;
    }
    if (code == CURLE_OK && lacksCloseNotify && IsFramedByItsEnd()) {
        TRACE_REQUEST(INFO, m_log) << " the connection has ended the answer without a TLS close_notify";
        return CURLE_RECV_ERROR;
    }
    const bool failedToSend = code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_HTTP2_STREAM ||
                              (code == CURLE_ABORTED_BY_CALLBACK && m_uploadEndedEarly);
    // Whatever else ends a transfer once its answer is in, a body that overruns its length or a stream that the
    // server resets after a bare head among them, is a failure.
    if (!failedToSend || !IsUploadUnfinished() || !HasWholeAnswer())
        return code;
    TRACE_REQUEST(INFO, m_log) << " the whole answer is there; the rest of the body is not needed: " << code << ": '"
                               << curl_easy_strerror(code) << '\'';
    return CURLE_OK;
}

template <auto Callback, std::size_t kFailure>
std::size_t TransferIo::OnBytes(char* bytes, std::size_t size, std::size_t count, void* self) noexcept {
    TransferIo& io = *static_cast<TransferIo*>(self);
    std::size_t answer = kFailure;
    vek::Guard(io.m_log.tracer, kTag, [&] { answer = (io.*Callback)({bytes, size * count}); });
    return answer;
}

int TransferIo::OnSeek(void* self, curl_off_t offset, int origin) noexcept {
    TransferIo& io = *static_cast<TransferIo*>(self);
    int answer = CURL_SEEKFUNC_FAIL;
    vek::Guard(io.m_log.tracer, kTag, [&] { answer = io.SeekIO(offset, origin); });
    return answer;
}

}  // namespace wirehub::http_client
