#pragma once

#include "http/engine/http_response.h"
#include "http/engine/request/exchange_stage.h"
#include "http/engine/request/http2_stage.h"
#include "http/engine/request/proxy_stage.h"
#include "http/engine/request/redirect_stage.h"
#include "http/engine/request/report_stage.h"
#include "http/engine/request/server_login_stage.h"
#include "vek/sync/event.h"

namespace wirehub::http::engine {

/// One request from its start to its end: a row of stages over one RequestContext, in the order that Perform gives.
///
/// It is made and started on the caller's thread, runs on the client's, and keeps itself alive until it has ended.
/// A stage fails by throwing; Run turns that into the request's result, once.
class HttpRequestImpl : public std::enable_shared_from_this<HttpRequestImpl> {
public:
    /// Without a `tracer` it uses the client's, with its own address as a prefix. Throws for a request that cannot be
    /// made.
    HttpRequestImpl(const std::shared_ptr<const ClientServices>& client, HttpRequestParameters parameters,
                    const vek::CancellationToken& token, vek::ITracer* tracer);
    ~HttpRequestImpl();

    /// Enters the client's registry and starts. When it throws, it has done neither.
    pplx::task<HttpResponsePtr> Start();

    // For any thread.
    void CancelFromClient();
    void WaitUntilDone() { m_done.Wait(); }

private:
    static tasks::Detached Run(std::shared_ptr<HttpRequestImpl> self);

    tasks::Async<> Perform();

    /// One pass for the current URL, up to the head of a response. A stream that the server has refused unread is sent
    /// again.
    tasks::Async<> ReachServer();
    tasks::Async<> TryReachServer();
    /// What is left of the request's time-out, counted from its start, for a refused request's pause and its next
    /// attempt; none when it has no time-out. Throws when nothing is left of it.
    tasks::TimeoutMs TimeLeft() const;

    /// The further legs of an NTLM or Negotiate login to the server.
    tasks::Async<> FinishLogin();

    /// By way of the chosen proxies, or directly.
    tasks::Async<> ConnectAndExchange();
    tasks::Async<> ConnectDirect();

    /// From a connection that leads to the server, directly or as a tunnel, to the head of its response.
    tasks::Async<> SecureAndExchange();

    void GiveResponseToClient();
    tasks::Async<> ReadResponseBody();

    vek::result_t ResultOfFailure() noexcept;
    void OnComplete(vek::result_t result) noexcept;
    void TellCaller(vek::result_t result);

    RequestContext m_request;
    const vek::TracerRef m_tracer = m_request.tracerRef;

    ResolveStage m_resolve{m_request};
    TlsStage m_tls{m_request};
    Http2Stage m_http2{m_request, m_tls};
    ConnectStage m_connect{m_request, m_resolve, m_tls};
    ExchangeStage m_exchange{m_request};
    ProxyStage m_proxy{m_request, m_connect, m_exchange};
    ServerLoginStage m_login{m_request};
    RedirectStage m_redirect{m_request, m_connect};
    ReportStage m_report{m_request, m_tls};

    const vek::CancellationToken m_callerToken;
    std::atomic<bool> m_cancelledFromClient = false;

    /// Gone once the response is handed over, which the request must not keep alive.
    std::optional<pplx::task_completion_event<HttpResponsePtr>> m_response;

    RequestRegistry::Requests::iterator m_registration;
    vek::Event m_done;
};

}  // namespace wirehub::http::engine
