#include "http/curl/request/request_flow.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "http/common/headers.h"
#include "http/common/refused_requests.h"
#include "http/common/statistics.h"
#include "http/common/status.h"
#include "http/curl/request/transfer_options.h"
#include "http/curl/tls/ssl_hooks.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {
namespace {

using vek::network::MaskUrl;
using Next = RequestFlow::Next;
using Timings = http::HttpRequestTimings;

/// A service without which the request goes on.
template <class Service>
vek::objptr_t<Service> FindService(const vek::ServiceLocatorHolder& host, const char* name) {
    auto service = vek::TryGetInterface<Service>(host.Locator());
    VEK_TRACE_INFO(host.Tracer()) << kTag << (service ? "Using " : "Cant get ") << name;
    return service;
}

}  // namespace

RequestFlow::RequestFlow(const RequestLog& log, HttpAsyncOperationController& controller, ClientContext& client,
                         CurlRequestParameters request)
    : m_log(log),
      m_controller(controller),
      m_client(client),
      m_request(std::move(request)),
      m_cryptor(FindService<vek::IMemoryCryptor>(client.host, "IMemoryCryptor")),
      m_debugTrace(log, FindService<vek::ITracerCategoryFilter>(client.host, "ITracerCategoryFilter").get()) {}

RequestFlow::~RequestFlow() {
    RetireCurlRequest();
}

Next RequestFlow::Start() {
    TraceStart();
    m_refusalDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_request.RequestTimeoutMs());
    m_controller.ThrowIfCancelled();
    m_target.Parse();
    m_route.ResolveProxy();
    return StartAttempt();
}

Next RequestFlow::StartAttempt() {
    m_controller.ThrowIfCancelled();
    m_controller.SetUrls(m_target.Url(), {});
    m_connectDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_request.ConnectTimeoutMs());
    if (m_refusedAttempts != 0)
        m_connectDeadline = std::min(m_connectDeadline, m_refusalDeadline);
    m_outcome = {};
    PrepareCurlRequest();
    if (!m_target.UsesLocalSocket())
        return ResolveName();
    TRACE_REQUEST(INFO, m_log) << ": don't perform resolve for unix socket";
    return StartTransfer();
}

void RequestFlow::PrepareCurlRequest() {
    RetireCurlRequest();
    CurlHandles& curl = m_curl.emplace(m_client.curl.Processor().NewHandles());
    m_debugTrace.Configure(curl);
    ApplyTransferOptions(m_log, curl, m_request);
    m_target.Configure(curl);
    ApplyProxyOptions(m_log.tracer, curl, m_route.Choice());
    m_tls.Configure(curl);
    m_io.Configure(curl, !m_route.Choice().IsDirect(), m_route.Choice().login.UsesCurrentIdentity(),
                   m_route.AnswersLoginDemand());
    // An attempt's connection and its answer are each given the whole time-out; a new one has what is left.
    m_io.AwaitHeadUntil(m_refusedAttempts != 0 ? std::optional(m_refusalDeadline) : std::nullopt);
    m_connection.Configure(curl, [this] { return !SendsAgainUnanswered(); });
    m_controller.Progress().Configure(curl, std::bind_front(&TransferIo::EndsTransfer, &m_io));
    if (std::exchange(m_freshConnection, false))
        curl.Set(CURLOPT_FRESH_CONNECT, 1L);
    curl.Set(CURLOPT_PREREQFUNCTION, &OnPrerequest);
    curl.Set(CURLOPT_PREREQDATA, this);
}

void RequestFlow::RetireCurlRequest() noexcept {
    if (m_curl) {
        m_client.curl.Processor().Retire(std::move(*m_curl));
        m_curl.reset();
    }
}

Next RequestFlow::ResolveName() {
    m_timings.StartMeasurement(Timings::kDnsResolve);
    PendingOperation* lookup = nullptr;
    const vek::result_t result = vek::Guard(
        m_log.tracer, kTag, [&] { lookup = m_names.StartDnsResolve(*m_curl, m_route.Choice(), m_controller.Token()); });
    return lookup ? m_controller.Await(*lookup, &RequestFlow::OnLookupEnded, m_connectDeadline)
                  : OnNameResolved(result);
}

Next RequestFlow::OnLookupEnded() {
    return OnNameResolved(
        vek::Guard(m_log.tracer, kTag, [this] { m_names.FinishDnsResolve(*m_curl, m_connectDeadline); }));
}

Next RequestFlow::OnNameResolved(vek::result_t result) {
    m_timings.StopMeasurement(Timings::kDnsResolve);
    if (vek::Succeeded(result))
        return StartTransfer();
    m_result = result;
    return RetryThroughProxies();
}

Next RequestFlow::StartTransfer() {
    VEK_TRACE_INFO(m_log.tracer) << "OnStartNewSubrequestUnsafe";
    // What is left of the attempt's time, after the lookup, for libcurl's own lookup, connection and handshake.
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(m_connectDeadline - steady_clock::now());
    m_curl->Set(CURLOPT_CONNECTTIMEOUT_MS, std::clamp<long>(left.count(), 1, INT_MAX));
    m_timings.StartMeasurement(Timings::kRequestTransfer);
    m_requestsSent = 0;
    m_sentOverHttp2 = false;
    return m_controller.RegisterTransfer(m_curl->Easy(), std::exchange(m_pause, {}));
}

bool RequestFlow::NeedImpersonation() const noexcept {
    const Login& login = m_target.GetLogin();
    const bool forProxy = m_route.Choice().login.UsesCurrentIdentity();
    if (forProxy)
        TRACE_REQUEST(DEBUG, m_log) << " NeedImpersonation because of NTLM/Negotiate";
    else if (login.UsesCurrentIdentity())
        TRACE_REQUEST(DEBUG, m_log) << " NeedImpersonation because of m_httpAuthSettings " << login.kind;
    return forProxy || login.UsesCurrentIdentity();
}

int RequestFlow::OnPrerequest(void* self, char* serverIp, char* localIp, int serverPort, int localPort) noexcept {
    RequestFlow& flow = *static_cast<RequestFlow*>(self);
    if (!flow.m_client.curl.Processor().AdmitToConnection(flow.m_curl->Easy())) {
        TRACE_REQUEST(WARNING, flow.m_log) << " the connection carries another transfer; trying a new one";
        flow.m_connectionUnfit = true;
        return CURL_PREREQFUNC_ABORT;
    }
    if (!flow.MayUseConnection({serverIp, serverPort, localIp, localPort})) {
        flow.m_connectionUnfit = true;
        return CURL_PREREQFUNC_ABORT;
    }
    // Not past the time-out: libcurl would send it again on a connection that other transfers use.
    if (flow.SendsAgainUnanswered() && std::chrono::steady_clock::now() >= flow.m_refusalDeadline) {
        TRACE_REQUEST(INFO, flow.m_log) << " the request has had no answer over HTTP/2 within its time-out";
        flow.m_resendStopped = true;
        return CURL_PREREQFUNC_ABORT;
    }
    bool proceed = false;
    vek::Guard(flow.m_log.tracer, kTag, [&] { proceed = flow.m_tls.MayRequestLeave(*flow.m_curl); });
    if (!proceed)
        return CURL_PREREQFUNC_ABORT;
    ++flow.m_requestsSent;
    flow.m_sentOverHttp2 = SpeaksHttp2OverTls(flow.m_curl->Easy());
    flow.m_connection.OnConnected(serverIp, serverPort, localIp, localPort);
    flow.m_io.OnRequestLeaving();
    return CURL_PREREQFUNC_OK;
}

// libcurl 7.88 sends a request that an HTTP/2 server has refused, or whose connection has died, again within its
// transfer, at once and up to five times, and closes every connection that refuses it, though a server's limit of
// streams may rise again. Such a request opens no connection for that: it goes again after a pause, in an attempt of
// its own. It may go on a connection that other transfers use until its time-out. A request that has had an answer goes
// again as libcurl says: a login, for one.
bool RequestFlow::SendsAgainUnanswered() const noexcept {
    return m_sentOverHttp2 && !m_io.HasHeardBack();
}

// libcurl closes a connection whose transfer a callback has aborted.
bool RequestFlow::MayUseConnection(const ConnectionEnds& ends) {
    AsyncHttpRequestProcessor& processor = m_client.curl.Processor();
    if (!m_connection.IsReused()) {
        const curl_socket_t socket = m_connection.SocketOf(ends);
        vek::Guard(m_log.tracer, kTag, [&] { processor.NoteNewConnection(socket, ends); });
        m_io.OnConnection(socket);
        return true;
    }
    // What waits on an HTTP/2 connection is for any of its transfers, and such a connection is not upgraded: the
    // search for its socket would find nothing that counts.
    if (SpeaksHttp2OverTls(m_curl->Easy()))
        return true;
    const curl_socket_t socket = processor.SocketOf(ends);
    m_io.OnConnection(socket);
    if (!processor.HoldsUnreadInput(m_curl->Easy(), socket))
        return true;
    TRACE_REQUEST(WARNING, m_log) << " the connection holds bytes that no request has asked for; trying a new one";
    return false;
}

void RequestFlow::OnStopRequestTransfer(CURLcode code) noexcept {
    m_timings.StopMeasurement(Timings::kRequestTransfer);
    m_outcome = ReadTransferOutcome(m_log, m_curl->Easy(), m_io.OnTransferEnded(code, m_tls.LacksCloseNotify()),
                                    m_requestsSent > 1);
    if (std::exchange(m_resendStopped, false) || m_connection.WasDeniedAConnection()) {
        m_outcome.deservesNewConnection = true;
        m_outcome.result = kUnexpectedNetworkError;
    }
    m_tls.OnTransferEnded();
    m_connection.OnTransferEnded();
    m_names.OnTransferEnded(m_outcome.result);
}

Next RequestFlow::OnTransferEnded() {
    TRACE_REQUEST(INFO, m_log) << " SubRequestCompleted " << ResultText(m_outcome.result) << ": status "
                               << m_outcome.statusCode << ": " << MaskUrl(m_target.Url());
    if (std::exchange(m_connectionUnfit, false)) {
        m_freshConnection = true;
        return StartAttempt();
    }
    if (MayGoAgain()) {
        // libcurl takes no connection that has refused a stream for another, and one that is going away fails a new
        // stream with a framing error.
        m_freshConnection = m_outcome.libraryCode == CURLE_HTTP2;
        return StartAttempt();
    }
    if (m_tls.NeedsRevocationVerdict())
        return CheckRevocation();
    if (const vek::result_t verification = m_tls.Findings().result; vek::Failed(verification)) {
        TRACE_REQUEST(INFO, m_log) << " Certificate revocation failed " << ResultText(verification);
        m_result = verification;
        return Next::kFinish;
    }
    m_result = m_outcome.result;
    const vek::string_view_t location =
        m_io.LeftRedirectBody() ? http::FindHeaderValue(m_io.ResponseHeaders(), http::header::kLocation) : "";
    m_redirectUrl = vek::Succeeded(m_result) ? m_target.ReadRedirectUrl(m_curl->Easy(), location) : "";
    if (!m_redirectUrl.empty()) {
        m_controller.SetUrls(m_redirectUrl, m_redirectUrl);
        if (m_request.options.MaximumRedirectsCount != 0 && http::status::IsFollowedRedirect(m_outcome.statusCode))
            return FollowRedirect();
    }
    return RetryThroughProxies();
}

bool RequestFlow::MayGoAgain() {
    // libcurl may have sent a refused stream again, at once, on connections that other transfers use: it tells neither
    // a busy server from one that ends its connections, nor which of its attempts were refused.
    if (!m_outcome.deservesNewConnection || m_refusedAttempts == http::refused_requests::kMostAttempts)
        return false;
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(m_refusalDeadline - steady_clock::now());
    if (left <= milliseconds::zero()) {
        TRACE_REQUEST(INFO, m_log) << " the server has not taken the request within its time-out";
        m_outcome.result = vek::kOperationTimeout;
        return false;
    }
    m_pause = std::min(http::refused_requests::PauseAfter(++m_refusedAttempts), left);
    TRACE_REQUEST(WARNING, m_log) << " the server has not taken the request; it goes again in " << m_pause.count()
                                  << " ms";
    return true;
}

Next RequestFlow::CheckRevocation() {
    m_controller.ThrowIfCancelled();
    m_timings.StartMeasurement(Timings::kRevocationCheck);
    return m_controller.Await(m_tls.StartRevocationCheck(), &RequestFlow::OnRevocationVerdict, m_connectDeadline);
}

Next RequestFlow::OnRevocationVerdict() {
    m_timings.StopMeasurement(Timings::kRevocationCheck);
    m_result = m_tls.OnStopRevocationCheck();
    m_controller.ThrowIfCancelled();
    return vek::Succeeded(m_result) ? StartAttempt() : Next::kFinish;
}

Next RequestFlow::FollowRedirect() {
    const std::uint16_t limit = m_request.options.MaximumRedirectsCount;
    const std::uint32_t protocols = m_request.settings.redirectProtocols;
    ++m_redirectCount;
    VEK_TRACE_INFO(m_log.tracer) << kTag << "Redirect response " << m_outcome.statusCode << ": Redirect count "
                                 << m_redirectCount << "/ " << limit << ": " << MaskUrl(m_redirectUrl) << " from "
                                 << MaskUrl(m_target.Url());
    m_route.UpdateProxyInfo();
    VEK_REQUIRE(m_redirectCount <= limit, kTooManyRedirects, "Too many redirects");
    VEK_REQUIRE(HasScheme(m_redirectUrl, protocols), kUnsupportedProtocol, "Redirect to ", MaskUrl(m_redirectUrl),
                " is not allowed: ", protocols);
    m_controller.ThrowIfCancelled();
    m_target.FollowRedirect(m_redirectUrl);
    m_route.ResolveProxy();
    return StartAttempt();
}

Next RequestFlow::RetryThroughProxies() {
    // A cancellation that comes too late for a good answer leaves it good.
    if (vek::Failed(m_result) ? m_result != vek::kOperationCancelled : http::status::IsAboutProxy(m_outcome.statusCode))
        m_controller.ThrowIfCancelled();
    return Follow(m_route.OnAttemptEnded(m_result, m_outcome.statusCode, m_io.ResponseHeaders()));
}

Next RequestFlow::OnPromptAnswered() {
    const ProxyRoute::Verdict verdict = m_route.OnPromptAnswered();
    if (verdict == ProxyRoute::Verdict::kGiveUp)
        m_controller.ThrowIfCancelled();
    return Follow(verdict);
}

Next RequestFlow::Follow(ProxyRoute::Verdict verdict) {
    if (verdict == ProxyRoute::Verdict::kPrompting)
        return m_controller.Await(m_route.Prompt(), &RequestFlow::OnPromptAnswered);
    if (verdict == ProxyRoute::Verdict::kRetry)
        return StartAttempt();
    if (vek::Succeeded(m_result))
        m_io.Finish();
    return Next::kFinish;
}

void RequestFlow::Complete() noexcept {
    // Whatever becomes of one, the next still runs.
    for (const auto stage : {&RequestFlow::FinishRequest, &RequestFlow::ReportHttpsErrors,
                             &RequestFlow::ReportStatistics, &RequestFlow::CallCompletionHandler})
        vek::Guard(m_log.tracer, kTag, [&] { (this->*stage)(); });
}

void RequestFlow::FinishRequest() {
    TRACE_REQUEST(NOTICE, m_log) << " FinishRequest " << MaskUrl(m_target.Url());
    if (vek::Succeeded(m_result)) {
        const HttpProgressInfo bytes = m_controller.Progress().Get();
        TRACE_REQUEST(NOTICE, m_log) << " succeeded: " << m_outcome.statusCode
                                     << ", content-type: " << m_outcome.contentType
                                     << ", hdrs: " << m_io.ResponseHeaders().size()
                                     << ", bytes (cur/tot): " << bytes.bytesSent << '/' << bytes.bytesToSend
                                     << " sent, " << bytes.bytesReceived << '/' << bytes.bytesToReceive << " rcvd";
    } else {
        TRACE_REQUEST(NOTICE, m_log) << " failed: " << ResultText(m_result) << ": " << m_outcome.statusCode;
    }
    m_names.OnRequestFinished(m_result);
    TRACE_REQUEST(INFO, m_log) << " DeliverClientCallbacks " << ResultText(m_result) << " request_duration "
                               << m_timings.ElapsedMilliseconds() << " ms";
}

void RequestFlow::ReportHttpsErrors() {
    VerificationLog& findings = m_tls.Findings();
    if (m_result == kSslConnectError && findings.Errors().empty()) {
        TRACE_REQUEST(INFO, m_log) << " general eSslConnectError";
        findings.Add(kSslConnectError);
    }
    if (vek::Succeeded(m_result) || findings.Errors().empty())
        return;
    const auto sink = FindService<IHttpsErrorSink>(m_client.host, "IHttpsErrorSink");
    TRACE_REQUEST(INFO, m_log) << " <- HttpsErrorOccurs: " << findings.Errors()
                               << ": needToReport: " << m_client.reportErrors
                               << " : canReport: " << (sink ? "true" : "false");
    if (sink && m_client.reportErrors)
        sink->HttpsErrorOccurs(findings.Errors());
}

void RequestFlow::ReportStatistics() {
    VEK_TRACE_INFO(m_log.tracer) << kTag << "HttpErrorInfo: " << MakeHttpErrorInfo();
    if (!m_client.sendStatistics || !m_client.reportErrors) {
        VEK_TRACE_INFO(m_log.tracer) << kTag << "HttpErrorInfo is disabled";
    } else if (vek::Failed(m_result) || http::IsReportableHttpStatus(m_outcome.statusCode)) {
        if (const auto sender = vek::TryGetInterface<IHttpQualityStatSender>(m_client.host.Locator()))
            sender->SendHttpErrorInfoStat(MakeHttpErrorInfo());
        else
            VEK_TRACE_WARNING(m_log.tracer) << "HttpErrorInfo was'nt sent: no IHttpQualityStatSender iface";
    }
}

HttpErrorInfo RequestFlow::MakeHttpErrorInfo() {
    const bool direct = m_route.Choice().IsDirect();
    HttpErrorInfo info = http::MakeHttpErrorInfo(HttpStack::kCurl, m_request.method, m_target.Url(),
                                                 direct ? m_connection.ServerEndpoint() : vek::network::IpEndpoint());
    info.overallErrorCode = m_result;
    info.resultHttpStatusCode = m_outcome.statusCode;
    if (const ProxySettings* proxy = m_route.Used())
        info.proxyAuth = http::ProxyAuthKindForStatistics(*proxy);
    const bool http2 = m_tls.IsHttp2Selected() ||
                       (m_curl && GetCurlNumber(m_curl->Easy(), CURLINFO_HTTP_VERSION) == CURL_HTTP_VERSION_2_0);
    info.requestInfoFlags = http::MakeRequestInfoFlags(!HasScheme(m_target.Url(), redirect_protocols::kHttp), http2,
                                                       m_request.settings.tls->supportedTlsVersion,
                                                       m_request.settings.checkCertificateRevocation);
    info.underlyingLibraryErrorCode = m_outcome.libraryCode;
    info.underlyingLibraryErrorType = UnderlyingLibrary::kCurl;
    m_timings.FillHttpErrorInfo(info);
    return info;
}

void RequestFlow::CallCompletionHandler() {
    // The callback may want to close or rename what the sink has written.
    m_request.sink.reset();
    IHttpRequestCompletionHandler* const handler = m_request.completionHandler.get();
    if (!handler) {
        TRACE_REQUEST(INFO, m_log) << " no callback was provided";
        return;
    }
    const RequestCompletion completion{.log = m_log,
                                       .result = m_result,
                                       .request = m_request,
                                       .url = m_target.Url(),
                                       .connection = m_connection.MakeConnectionInfo(m_connection.ServerEndpoint()),
                                       .statusCode = m_outcome.statusCode,
                                       .headers = m_io.ResponseHeaders(),
                                       .contentType = m_outcome.contentType,
                                       .serverAddress = m_route.Choice().IsDirect() ? m_outcome.serverAddress : "",
                                       .redirectUrl = m_redirectUrl,
                                       .effectiveUrl = m_redirectUrl.empty() ? m_target.Url() : m_redirectUrl};
    TRACE_REQUEST(DEBUG, m_log) << " Call user callback {";
    vek::Guard(m_log.tracer, kTag, [&] { handler->OnExtendedRequestInfo(completion); });
    handler->RequestCompleted(completion);
    TRACE_REQUEST(DEBUG, m_log) << " Call user callback }";
}

void RequestFlow::TraceStart() const {
    const RequestOptions& options = m_request.options;
    const ClientSettings& settings = m_request.settings;
    const CurlTlsSettings& tls = *settings.tls;
    const vek::string_view_t method = HttpMethodToText(m_request.method);
    // clang-format off
    VEK_TRACE_NOTICE(m_log.tracer)
        << kTag << "New request (Req " << m_log.request << "): " << (method.empty() ? "UNKNOWN" : "HTTP ") << method
        << " \"" << MaskUrl(m_target.Url()) << "\" [hdrs: " << options.HeaderFields.size()
        << ", timeouts: " << options.ConnectionTimeOut << '/' << options.RequestTimeOut
        << ", redirs: " << options.MaximumRedirectsCount
        << ", auth: " << (m_request.login.kind != Login::Kind::kNone ? "yes" : "no")
        << ", certpath: \"" << options.SslCerificatesFile
        << "\"], IOs: " << m_request.body.get() << '/' << m_request.sink.get()
        << ", ciphers: " << tls.cipherList << ", cert-hndl " << (tls.HasHandler() ? "set" : "not set")
        << ", ca blobs: " << (tls.caCertificates ? tls.caCertificates->Size() : 0) << ", cipher info: "
        << (tls.supportedGroups.empty() ? "any curves are supported" : "supported curves: ") << tls.supportedGroups
        << ", sigalgs: " << tls.signatureAlgorithms.size() << ", pubkeysizeRsa: " << tls.minimumRsaKeySize
        << ", pubkeysizeEcdsa: " << tls.minimumEcdsaKeySize << ", certRevoke " << settings.checkCertificateRevocation
        << ", m_supportedTlsVersion " << tls.supportedTlsVersion
        << ", useDnsClientForProxy " << settings.useDnsClientForProxy
        << ", m_disableFallbackToSystemDnsResolver " << settings.disableFallbackToSystemDnsResolver
        << ", oidForLeaf " << (tls.leafCertificateOid.empty() ? "no" : "present")
        << ", customProxySettings " << (settings.customProxySettings ? "present" : "no")
        << " : parentClient: " << m_client.client
        << " : canTraceProtectedMessage " << m_debugTrace.CanTraceProtectedMessage();
    // clang-format on
}

}  // namespace wirehub::http_client
