#include "http/engine/request/http_request_impl.h"

#include "crypto/trace.h"
#include "http/common/refused_requests.h"
#include "http/engine/http2/ng_error.h"
#include "tasks/scoped_timeout.h"
#include "tasks/task.h"
#include "tasks/timer.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/scope_exit.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http::engine {

using tasks::Async;

HttpRequestImpl::HttpRequestImpl(const std::shared_ptr<const ClientServices>& client, HttpRequestParameters parameters,
                                 const vek::CancellationToken& token, vek::ITracer* tracer)
    : m_request(client,
                tracer ? tracer : vek::MakePrefixedTracer(client->tracer, vek::MakeInstanceTracerName({}, this)),
                std::move(parameters), token),
      m_callerToken(token) {}

HttpRequestImpl::~HttpRequestImpl() {
    VEK_TRACE_INFO(m_tracer) << "~HttpRequestImpl '" << vek::network::MaskUrl(m_request.parameters.url) << "'";
}

pplx::task<HttpResponsePtr> HttpRequestImpl::Start() {
    pplx::task<HttpResponsePtr> response(m_response.emplace(), m_request.scheduler.GetScheduler());
    RequestRegistry& registry = m_request.client->resources->requests;
    m_registration = registry.AddRequest(shared_from_this());
    vek::ScopeExit unregister([&] { registry.RemoveRequest(m_registration); });
    Run(shared_from_this());
    unregister.Dismiss();
    return response;
}

tasks::Detached HttpRequestImpl::Run(std::shared_ptr<HttpRequestImpl> self) {
    vek::result_t result = vek::kOk;
    try {
        co_await tasks::ResumeOn(self->m_request.scheduler.GetScheduler());
        co_await self->Perform();
    } catch (...) {
        result = self->ResultOfFailure();
    }
    self->OnComplete(result);
}

Async<> HttpRequestImpl::Perform() {
    for (bool redirected = true; redirected;) {
        co_await ReachServer();
        redirected = co_await m_redirect.HandleRedirect();
    }
    GiveResponseToClient();
    co_await ReadResponseBody();
}

Async<> HttpRequestImpl::ReachServer() {
    // A server that is busier than it had said can refuse a few, and has a while to recover. One that ends its
    // connections after a number of requests refuses those beyond them as often as they meet more requests than that,
    // and serves them in the end.
    namespace refused = http::refused_requests;
    for (std::uint32_t refusals = 0, attempts = 0;; ++attempts) {
        std::chrono::milliseconds pause{};
        try {
            // An attempt's connection and its answer are each given the whole time-out; a new one has what is left.
            const tasks::ScopedTimeout limit(m_request.scheduler, m_request.cancellation, m_tracer,
                                             attempts == 0 ? std::nullopt : TimeLeft());
            co_await TryReachServer();
            co_return;
        } catch (const NgHttpErrorCodeException& failure) {
            if (!failure.WasRefused())
                throw;
            if (!failure.WasRefusedWhileServingOthers()) {
                if (++refusals > refused::kMostAttempts)
                    throw;
                pause = refused::PauseAfter(refusals);
            }
        }
        if (const tasks::TimeoutMs left = TimeLeft())
            pause = std::min<std::chrono::milliseconds>(pause, std::chrono::milliseconds(*left));
        VEK_TRACE_INFO(m_tracer) << "The server has refused the stream without reading it. Send it again in "
                                 << pause.count() << " ms";
        if (pause.count() != 0) {
            const vek::result_t waited = co_await tasks::Delay(&m_request.scheduler, pause.count(), m_request.token);
            VEK_CHECK_RESULT(waited);
        }
    }
}

tasks::TimeoutMs HttpRequestImpl::TimeLeft() const {
    const tasks::TimeoutMs& timeout = m_request.parameters.requestTimeout;
    if (!timeout)
        return std::nullopt;
    const std::uint64_t elapsed = m_request.timings.ElapsedMilliseconds();
    VEK_REQUIRE(elapsed < *timeout, vek::kOperationTimeout, "The server has not taken the request within its time-out");
    return *timeout - elapsed;
}

Async<> HttpRequestImpl::TryReachServer() {
    m_request.ThrowIfCancelled();
    m_request.connectTimer.Start();
    // A session is as good as its connection, whose way to the server the proxies decide.
    co_await m_proxy.ChooseProxies();
    const bool hasSession = co_await m_http2.SelectHttp2Session(m_proxy.Proxies());
    if (hasSession)
        co_return co_await m_exchange.PerformRequest(m_request.parameters, RequestForm::kOrigin);
    if (m_login.ExchangesTokens())
        co_await m_login.PrepareFirstLeg();
    co_await ConnectAndExchange();
    if (m_login.ExchangesTokens())
        co_await FinishLogin();
}

Async<> HttpRequestImpl::FinishLogin() {
    for (bool again = co_await m_login.PrepareNextLeg(); again; again = co_await m_login.PrepareNextLeg()) {
        if (m_request.connection && !m_request.connection->GetKeepAlive())
            m_connect.CloseConnection();
        co_await ConnectAndExchange();
    }
}

Async<> HttpRequestImpl::ConnectAndExchange() {
    using Route = ProxyStage::Route;
    for (Route route = co_await m_proxy.PassProxy(); route != Route::kAnswered; route = co_await m_proxy.PassProxy()) {
        if (route == Route::kDirect)
            co_return co_await ConnectDirect();
        try {
            co_return co_await SecureAndExchange();
        } catch (...) {
            if (!m_connect.ProcessDeadConnection())
                throw;
        }
    }
}

Async<> HttpRequestImpl::ConnectDirect() {
    VEK_TRACE_INFO(m_tracer) << "Need to establish direct connection without proxy";
    for (const RequestUrl& url = m_request.url;;) {
        VEK_TRACE_INFO(m_tracer) << "TryConnectAndReceiveHeadersDirect to " << url.Components().scheme << ' '
                                 << url.HostForHeaders() << ':' << url.Port() << "; hostToResolve " << url.Host();
        try {
            co_await m_connect.Connect(m_request.parameters.connectTimeout);
            co_await SecureAndExchange();
            co_return;
        } catch (...) {
            if (!m_connect.ProcessDeadConnection())
                throw;
        }
    }
}

Async<> HttpRequestImpl::SecureAndExchange() {
    co_await m_tls.Secure(m_http2.IsConnecting());
    m_http2.ChooseProtocol();
    co_await m_exchange.PerformRequest(m_request.parameters, RequestForm::kOrigin);
}

void HttpRequestImpl::GiveResponseToClient() {
    IHttpTransport& transport = *m_request.transport;
    auto response = std::make_shared<const HttpResponse>(HttpResponse{
        .headers = transport.TakeResponseHeaders(),
        .statusCode = transport.GetStatusCode(),
        .body = streams::basic_istream(m_request.responseBuffer->make_reader()),
        .serverEndpoint = m_request.proxy ? vek::network::IpEndpoint() : transport.GetServerEndpoint(),
        .redirectUrl = m_redirect.UnfollowedLocation(),
        .effectiveUrl = m_request.url.Text(),
    });
    m_resolve.OnResponse();
    VEK_TRACE_INFO(m_tracer) << "give response to client";
    m_response->set(std::move(response));
    m_response.reset();
}

Async<> HttpRequestImpl::ReadResponseBody() {
    const vek::ScopeExit ended([this] {
        VEK_TRACE_DEBUG(m_tracer) << "ReadResponseHttpBody end";
        m_request.StopTransferMeasurement();
    });
    co_await m_request.transport->ReadResponseHttpBody();
    m_request.SettleConnection();
}

vek::result_t HttpRequestImpl::ResultOfFailure() noexcept {
    const vek::result_t result = m_report.RecordFailure();
    const bool timedOut =
        m_request.token.IsCancellationRequested() && !m_callerToken.IsCancellationRequested() && !m_cancelledFromClient;
    if (result != vek::kOperationCancelled || !timedOut)
        return result;
    VEK_TRACE_INFO(m_tracer) << "cancelled due timeout";
    return vek::kOperationTimeout;
}

void HttpRequestImpl::OnComplete(vek::result_t result) noexcept {
    VEK_TRACE_INFO(m_tracer) << " all done { " << MakeHttpResultFormatter(result);
    m_request.connectTimer.Stop();
    // Nothing that goes wrong in one of these steps may keep the request from ending.
    vek::Guard(m_tracer, [&] { m_report.Report(result); });
    if (!m_http2.RodeOnExistingSession())
        m_proxy.OnComplete(result);
    if (vek::Failed(result))
        m_resolve.OnRequestFailed();
    vek::Guard(m_tracer, [&] { m_connect.ReleaseConnection(); });
    m_request.StopTransport();
    vek::Guard(m_tracer, [&] { m_http2.ReleaseRouter(result); });
    vek::Guard(m_tracer, [&] { TellCaller(result); });

    m_request.client->resources->requests.RemoveRequest(m_registration);
    VEK_TRACE_INFO(m_tracer) << " all done }";
    m_done.Set();
}

void HttpRequestImpl::TellCaller(vek::result_t result) {
    if (m_response)
        m_response->set_exception(vek::ResultCodeException(m_report.WasHandshakeRefused() ? kSslConnectError : result));
    else if (vek::Failed(result))
        m_request.responseBuffer->sclose(streams::out, std::make_exception_ptr(vek::ResultCodeException(result)));
    else
        m_request.responseBuffer->sclose(streams::out);
}

void HttpRequestImpl::CancelFromClient() {
    VEK_TRACE_INFO(m_tracer) << "Cancel from http_client";
    m_cancelledFromClient = true;
    m_request.cancellation.RequestCancel();
    VEK_TRACE_INFO(m_tracer) << "~Cancel from http_client";
}

}  // namespace wirehub::http::engine
