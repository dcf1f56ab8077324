#pragma once

#include "http/common/request_timings.h"
#include "http/curl/processor/processor_facade.h"
#include "http/curl/request/connection_events.h"
#include "http/curl/request/debug_trace.h"
#include "http/curl/request/name_resolution.h"
#include "http/curl/request/proxy_route.h"
#include "http/curl/request/request_controller.h"
#include "http/curl/request/transfer_io.h"
#include "http/curl/tls/request_tls.h"

namespace wirehub::http_client {

/// The stages of a request, in the order they run, and the collaborators that keep the state of each.
///
/// A request is a row of attempts, each with an easy handle of its own. A redirect, another proxy, another login for a
/// proxy and a good revocation verdict each lead to one more. A step that throws ends the request with that failure.
class RequestFlow {
public:
    using Next = HttpAsyncOperationController::Next;

    RequestFlow(const RequestLog& log, HttpAsyncOperationController& controller, ClientContext& client,
                CurlRequestParameters request);
    ~RequestFlow();

    // The steps that the controller starts.
    Next Start();
    Next OnTransferEnded();
    Next Finish() { return Next::kFinish; }

    // On the processing thread.
    bool NeedImpersonation() const noexcept;
    void OnStopRequestTransfer(CURLcode code) noexcept;

    void Fail(vek::result_t result) noexcept { m_result = result; }

    /// Reports to the host's services, then to the caller.
    void Complete() noexcept;

private:
    Next StartAttempt();
    void PrepareCurlRequest();
    void RetireCurlRequest() noexcept;
    Next ResolveName();
    Next OnLookupEnded();
    Next OnNameResolved(vek::result_t result);
    Next StartTransfer();
    static int OnPrerequest(void* self, char* serverIp, char* localIp, int serverPort, int localPort) noexcept;
    /// Before the request goes: a connection that an earlier answer has left unclean is left in turn.
    bool MayUseConnection(const ConnectionEnds& ends);
    /// Whether libcurl is about to send the request again, within its transfer, when it has gone over HTTP/2 and had
    /// no answer.
    bool SendsAgainUnanswered() const noexcept;
    bool MayGoAgain();
    Next CheckRevocation();
    Next OnRevocationVerdict();
    Next FollowRedirect();
    Next RetryThroughProxies();
    Next OnPromptAnswered();
    Next Follow(ProxyRoute::Verdict verdict);
    void FinishRequest();
    void ReportHttpsErrors();
    void ReportStatistics();
    HttpErrorInfo MakeHttpErrorInfo();
    void CallCompletionHandler();
    void TraceStart() const;

    const RequestLog m_log;
    HttpAsyncOperationController& m_controller;
    ClientContext& m_client;
    CurlRequestParameters m_request;
    const vek::objptr_t<vek::IMemoryCryptor> m_cryptor;

    http::HttpRequestTimings m_timings{m_log.tracer};
    RequestTarget m_target{m_log, m_request};
    ProxyRoute m_route{m_log, m_client, m_request, m_target, m_cryptor.get()};
    NameResolution m_names{m_log, m_client, m_request, m_target};
    ConnectionEvents m_connection{m_log, m_request.settings.connectionObserver.get(), m_target, m_route.Choice()};
    RequestTls m_tls{m_log, m_client, m_request, m_target, m_connection, m_cryptor.get()};
    TransferIo m_io{m_log, m_request, m_client.curl.Processor()};
    DebugTrace m_debugTrace;
    std::optional<CurlHandles> m_curl;  ///< Goes first: its callbacks lead to the others.

    TransferOutcome m_outcome;
    vek::string_t m_redirectUrl;
    std::chrono::milliseconds m_pause{};  ///< Before the next transfer.
    /// Where the attempt must have reached its server: looked up the name, connected, shaken hands and had a verdict
    /// on the certificate. libcurl's own time-out covers only what happens in the transfer.
    std::chrono::steady_clock::time_point m_connectDeadline;
    /// Where a request that the server has not taken must have been served: its time-out after its start.
    std::chrono::steady_clock::time_point m_refusalDeadline;
    std::uint32_t m_redirectCount = 0;
    std::uint32_t m_refusedAttempts = 0;
    /// In the transfer: libcurl sends a request again when the server has not taken it.
    std::uint32_t m_requestsSent = 0;
    bool m_sentOverHttp2 = false;
    bool m_resendStopped = false;
    vek::result_t m_result = vek::kOk;
    bool m_connectionUnfit = false;  ///< The attempt stopped before its request, to go again on a new connection.
    bool m_freshConnection = false;
};

}  // namespace wirehub::http_client
