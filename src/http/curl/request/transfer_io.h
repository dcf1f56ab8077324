#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "http/common/content_decoder.h"
#include "http/curl/processor/request_processor.h"
#include "http/curl/request/request_parameters.h"
#include "http/curl/trace.h"

namespace wirehub::http_client {

/// Appends the header lines in `text` to `headers`. A status line first empties the list: a new answer begins.
void ParseHeaderLines(vek::string_view_t text, HttpHeaders& headers);

/// Moves the bytes of a request: from its body to libcurl, and from libcurl to its header list and its sink.
class TransferIo {
public:
    TransferIo(const RequestLog& log, const CurlRequestParameters& request,
               AsyncHttpRequestProcessor& processor) noexcept;

    /// Starts an attempt. Throws when an earlier one has used the body or the sink, and that cannot be undone. A login
    /// to the proxy that `tunnelLoginHoldsConnection`, as NTLM does, is answered by libcurl on the connection of its
    /// challenge. A plain proxy's demand for a login that `loginDemandAnswered` is no answer, and none of its body
    /// reaches the sink.
    void Configure(CurlHandles& curl, bool throughProxy, bool tunnelLoginHoldsConnection, bool loginDemandAnswered);

    /// Ends the last attempt of a request that has succeeded. Throws when the sink fails, or when the answer is a body
    /// that was left unread.
    void Finish();

    HttpHeaders& ResponseHeaders() noexcept { return m_headers; }

    /// Whether the transfer ended early, in the body of a redirect that is to be followed.
    bool LeftRedirectBody() const noexcept { return m_redirectBodyLeft; }

    /// From the moment that the request goes out, a transfer that moves no byte for as long as the request's time-out
    /// allows ends with CURLE_OPERATION_TIMEDOUT.
    void OnRequestLeaving() noexcept;

    /// A transfer whose answer has not begun, its head ended, by `deadline` ends with CURLE_OPERATION_TIMEDOUT too. For
    /// the attempt that is configured next.
    void AwaitHeadUntil(std::optional<std::chrono::steady_clock::time_point> deadline) noexcept {
        m_headDeadline = deadline;
    }

    /// Whether any byte of an answer has come in the transfer.
    bool HasHeardBack() const noexcept { return m_headBytes != 0; }

    /// Before the request goes: the socket of its connection, or CURL_SOCKET_BAD.
    void OnConnection(curl_socket_t socket) noexcept { m_socket = socket; }

    /// Asked with each report of the attempt's progress, at least once in each turn of the processing thread: true
    /// ends the transfer. It ends when it has stalled, and when the server has answered before it read the whole
    /// body and reads no more of it; over HTTP/2, libcurl would wait for that server until the time-out.
    ///
    /// libcurl's own low-speed check looks at an average over the last seconds and counts whole seconds, and so ends
    /// a stall at up to twice its time.
    bool EndsTransfer(curl_off_t received, curl_off_t toSend, curl_off_t sent) noexcept;

    /// The code by which the transfer counts. A failure to send the rest of a body that a whole answer, framed as it
    /// says, has made needless counts for nothing; an answer that libcurl takes for whole although its head or its
    /// compressed stream has not ended, or the end of its connection frames it and TLS `lacksCloseNotify`, is a
    /// failure.
    CURLcode OnTransferEnded(CURLcode code, bool lacksCloseNotify) const;

private:
    /// The head of a final answer has ended and its body is all there.
    bool HasWholeAnswer() const;
    /// The body of the final answer ends where its connection does.
    bool IsFramedByItsEnd() const;
    /// Some of the body had still to go when the transfer ended.
    bool IsUploadUnfinished() const;
    bool IsBodyUnread(curl_off_t toSend, curl_off_t sent);
    bool HasStalled(curl_off_t moved);

    void ResetInputOutputIo();
    std::size_t ReadFromIO(std::span<char> buffer);
    int SeekIO(curl_off_t offset, int origin);
    std::size_t WriteHeader(std::span<char> line);
    std::size_t WriteToIO(std::span<char> bytes);
    /// Each returns false for an answer to refuse.
    bool OnStatusLine(vek::string_view_t line);
    bool IsSoundField(vek::string_view_t line) const;
    bool OnEndOfHead();
    void CloseConnectionAfter(const char* reason) noexcept;
    /// Whether a head of that status holds an NTLM challenge to the login that libcurl would answer with less than
    /// NTLMv2.
    bool ChallengesNtlmWeakly(std::uint16_t status) const;
    /// Whether a head of that status challenges once more a login that has answered a challenge.
    bool RenewsChallenge(std::uint16_t status);
    /// Whether the body of a proxy's demand for a login is longer than is worth reading to keep its connection.
    bool IsTooLongToDrain() const;
    /// At the end of a head: who decodes its body, if anybody.
    void ChooseDecoder();
    /// Drops a body that is no answer up to a bound; past it, false: the transfer ends, and its connection with it.
    bool DropsBody(std::size_t bytes, const char* what);
    /// Decodes the body on its way to the sink when it comes in a coding that the request has asked for.
    std::size_t Deliver(std::span<const char> bytes);
    std::size_t Decode(vek::bytes_view_t input);
    std::size_t WriteToSink(std::span<const char> bytes);

    template <auto Callback, std::size_t kFailure>
    static std::size_t OnBytes(char* bytes, std::size_t size, std::size_t count, void* self) noexcept;
    static int OnSeek(void* self, curl_off_t offset, int origin) noexcept;

    const RequestLog m_log;
    vek::IIO* const m_body;
    vek::IIO* const m_sink;
    const std::chrono::milliseconds m_stallLimit;
    std::optional<std::chrono::steady_clock::time_point> m_headDeadline;
    AsyncHttpRequestProcessor& m_processor;
    CURL* m_easy = nullptr;
    HttpHeaders m_headers;

    /// How much of the body had gone when the whole answer was there, and since when no more has.
    curl_off_t m_sentAfterAnswer = -1;
    std::chrono::steady_clock::time_point m_uploadStalledSince;

    /// What head and body have moved, both ways, and when that last changed; unset until the request goes.
    curl_off_t m_headBytes = 0;
    curl_off_t m_movedBytes = 0;
    std::optional<std::chrono::steady_clock::time_point> m_lastMove;

    /// Of the body of a redirect that is followed, or of a demand for a login that is answered.
    std::uint64_t m_droppedBodyBytes = 0;
    bool m_redirectBodyLeft = false;
    bool m_loginDemandLeft = false;
    /// The transfer has ended at a head: one that refuses the tunnel, or a renewed challenge that is the answer.
    bool m_tunnelRefused = false;
    bool m_challengeKept = false;
    /// The NTLM and Negotiate challenges of the server and of the proxy.
    std::array<std::uint32_t, 2> m_challenges{};

    /// A proxy's demand for a login is mostly followed by another attempt, and not every sink can take bytes back.
    vek::string_t m_withheldBody;

    /// libcurl 7.88 takes a compressed body that is cut short for whole, so the body is decoded here, as the engine
    /// decodes it, in the codings that the engine knows.
    const std::int32_t m_contentDecoders;
    const bool m_asksForCodings;
    std::unique_ptr<http::IContentDecoder> m_decoder;
    std::vector<std::uint8_t> m_decoded;

    const bool m_followsRedirects;
    const bool m_logsInToServerWithNtlm;
    const bool m_answersHead;
    bool m_throughProxy = false;
    bool m_tunnelLoginHoldsConnection = false;
    bool m_loginDemandAnswered = false;
    bool m_bodyWasRead = false;
    bool m_sinkWasWritten = false;
    bool m_answerHeadEnded = false;
    bool m_overHttp2 = false;
    bool m_overHttp10 = false;
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    std::uint16_t m_status = 0;
    bool m_upgradedToHttp2 = false;
    bool m_uploadEndedEarly = false;
    bool m_stalled = false;
    bool m_insideCompressedStream = false;
};

}  // namespace wirehub::http_client
