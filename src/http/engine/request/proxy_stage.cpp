#include "http/engine/request/proxy_stage.h"

#include <wirehub/http_result.h>

#include "http/common/headers.h"
#include "http/common/status.h"
#include "http/engine/auth/auth_schemes.h"
#include "http/engine/auth/basic_authorization.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"

namespace wirehub::http::engine {
namespace {

constexpr vek::string_view_t kProxyServiceClass = "HTTP";
constexpr vek::string_view_t kOnlyNtlmWithLogin = "Only ntlm with login is supported request for user & login";

const char* TokenSchemeName(ProxyAuthKind kind) noexcept {
    return kind == ProxyAuthKind::kNegotiate ? "negotiate" : "ntlm";
}

}  // namespace

using tasks::Async;
using vek::network::MaskUrl;

Async<> ProxyStage::ChooseProxies() {
    co_await m_choice.GetProxySettings();
    if (m_choice.Count() == 0)
        co_return;
    VEK_TRACE_INFO(m_tracer) << "Got proxy settings " << m_choice.Count();
    VEK_TRACE_INFO(m_tracer) << "Need to establish proxy connection for "
                             << (m_request.url.IsHttps() ? "HTTPS" : "HTTP");
    // What a redirect has carried over is a direct connection.
    if (m_request.proxy && m_request.connection)
        m_connect.ReleaseConnection();
}

Async<ProxyStage::Route> ProxyStage::PassProxy() {
    const bool loggedIn = m_request.connection && m_tokens && m_tokens->WasChallenged();
    ResetProxyAuth();
    m_connectionIsLoggedIn = loggedIn;
    while (m_request.proxy) {
        try {
            const bool again = co_await Attempt();
            if (!again)
                co_return m_request.url.IsHttps() ? Route::kTunnel : Route::kAnswered;
            m_hasNews = true;
        } catch (...) {
            if (!m_connect.ProcessDeadConnection())
                throw;
            ResetProxyAuth();
        }

        m_request.StopTransport();
        if (!m_request.connection)
            continue;
        if (HasChallenge() && m_request.connection->GetKeepAlive()) {
            VEK_TRACE_INFO(m_tracer) << "Second ntlm/negotiate step. Dont release proxy connection";
        } else {
            m_connect.ReleaseConnection();
        }
    }
    if (m_choice.Count() != 0)
        VEK_TRACE_INFO(m_tracer) << " Proxy host is empty. Perform direct connection";
    co_return Route::kDirect;
}

Async<bool> ProxyStage::Attempt() {
    if (NeedsNtlmLogin()) {
        VEK_TRACE_INFO(m_tracer) << (m_request.url.IsHttps() ? " " : "") << kOnlyNtlmWithLogin;
        return RequestProxyCredentials();
    }
    return m_request.url.IsHttps() ? ConnectThroughProxyTunnel() : ConnectThroughProxy();
}

Async<bool> ProxyStage::ConnectThroughProxy() {
    const RequestUrl& url = m_request.url;
    VEK_TRACE_INFO(m_tracer) << "Trying to connect to proxy " << m_request.proxy.host << ':' << m_choice.Current().port;
    VEK_TRACE_INFO(m_tracer) << "TryConnectAndReceiveHeadersProxyHttp to " << url.Components().scheme << ' '
                             << url.HostForHeaders() << ':' << m_choice.Current().port << "; hostToResolve "
                             << m_request.proxy.host;
    const bool connected = co_await ConnectToProxy();
    if (!connected)
        co_return true;

    // The first leg of NTLM is meant to be refused, so a bare GET stands in for a request that has an effect.
    const bool probe = Kind() == ProxyAuthKind::kNtlm && !HasChallenge() && !m_probePassed && !m_connectionIsLoggedIn &&
                       m_request.parameters.method != HttpMethod::kGet;
    const bool prepared = co_await PrepareAuthorization();
    if (!prepared)
        co_return co_await OnLoginRefused();
    m_sent = probe ? HttpRequestParameters() : m_request.parameters;
    m_sent.bodyIsWithheld |= probe;

    const std::uint16_t code = co_await Send(RequestForm::kProxy);
    VEK_TRACE_INFO(m_tracer) << "Proxy replied " << code;
    if (code != status::kForbidden && code != status::kProxyAuthenticationRequired && !probe)
        co_return false;
    co_await DiscardReply();
    if (code == status::kProxyAuthenticationRequired)
        co_return co_await OnProxyAuthenticationRequired();
    if (code == status::kForbidden)
        TryNextProxy(code, kProxyConnectForbidden);
    else
        m_probePassed = true;
    co_return true;
}

Async<bool> ProxyStage::ConnectThroughProxyTunnel() {
    VEK_TRACE_INFO(m_tracer) << " Need to establish proxy tunnel for HTTPS";
    VEK_TRACE_INFO(m_tracer) << "AsyncConnect to " << MaskUrl(m_request.url.Text()) << " using proxy "
                             << m_request.proxy.host << ':' << m_choice.Current().port;
    const bool connected = co_await ConnectToProxy();
    if (!connected)
        co_return true;
    if (m_request.connection->IsSsl()) {
        VEK_TRACE_INFO(m_tracer) << "Proxy connection was reused for " << MaskUrl(m_request.url.Text());
        co_return false;
    }

    const bool prepared = co_await PrepareAuthorization();
    if (!prepared)
        co_return co_await OnLoginRefused();
    m_sent = HttpRequestParameters();
    const std::uint16_t code = co_await Send(RequestForm::kConnect);
    VEK_TRACE_INFO(m_tracer) << " Proxy replied " << code;
    if (code == status::kOk) {
        // The TLS server speaks only after the client: what the proxy sent behind its answer can only fail the
        // handshake, which is not to wait for the time-out in place of those bytes.
        VEK_REQUIRE(!m_request.transport->HoldsUnreadInput(), kSslConnectError,
                    "The proxy has sent bytes of the tunnel before the client did");
        VEK_TRACE_INFO(m_tracer) << "Proxy tunnel is established with " << m_request.proxy.host;
        m_request.StopTransferMeasurement();
        m_request.StopTransport();
        m_request.connectTimer.Start();
        co_return false;
    }

    // After another success the connection may be a tunnel all the same, and must not pass for one to the proxy.
    if (status::IsSuccess(code))
        m_connect.CloseConnection();
    co_await DiscardReply();
    if (code == status::kProxyAuthenticationRequired)
        co_return co_await OnProxyAuthenticationRequired();
    DropConnectionWithoutKeepAlive();
    TryNextProxy(code, code == status::kForbidden ? kProxyConnectForbidden : kProxyConnectOther);
    co_return true;
}

Async<bool> ProxyStage::ConnectToProxy() {
    // A proxy that never answers must leave time for the others.
    tasks::TimeoutMs timeout = m_request.parameters.connectTimeout;
    if (timeout && m_choice.HasNext())
        *timeout /= m_choice.Count();
    try {
        co_await m_connect.Connect(timeout);
        co_return true;
    } catch (const vek::ResultCodeException& failure) {
        const vek::result_t result = failure.GetResultCode();
        if (result != kCouldntConnect && result != kCouldntResolveProxy)
            throw;
        if (!m_choice.HasNext()) {
            m_choice.ReportProxyResult(result, 0);
            throw;
        }
        TryNextProxy(0, result);
    }
    co_return false;
}

Async<bool> ProxyStage::PrepareAuthorization() {
    m_authorization.clear();
    if (Kind() == ProxyAuthKind::kBasic)
        m_authorization = MakeBasicAuthorizationValue(m_tracer, m_choice.GetLogin()).value_or("");
    if (m_connectionIsLoggedIn || (Kind() != ProxyAuthKind::kNtlm && Kind() != ProxyAuthKind::kNegotiate))
        co_return true;
    try {
        m_authorization = co_await NextToken();
        co_return true;
    } catch (const vek::CheckFailedException&) {
        // A missing ticket or a wrong password is found out by the package, before the proxy could say so.
        vek::ManageException(m_tracer);
    }
    co_return false;
}

Async<vek::string_t> ProxyStage::NextToken() {
    if (HasChallenge())
        return m_tokens->AnswerChallenge();
    m_tokens.emplace(m_request, Kind() == ProxyAuthKind::kNegotiate);
    return m_tokens->Begin(m_choice.GetLogin(), kProxyServiceClass, m_request.proxy.host);
}

Async<std::uint16_t> ProxyStage::Send(RequestForm form) {
    AddHeader(m_sent.headers, header::kProxyConnection, "Keep-Alive");
    if (!m_authorization.empty())
        AddHeader(m_sent.headers, header::kProxyAuthorization, m_authorization);
    m_sent.requestTimeout = m_request.parameters.requestTimeout;
    co_await m_exchange.PerformRequest(m_sent, form);
    co_return m_request.transport->GetStatusCode();
}

Async<> ProxyStage::DiscardReply() {
    co_await m_request.DiscardResponseBody();
    m_request.connectTimer.Start();
}

Async<bool> ProxyStage::OnProxyAuthenticationRequired() {
    switch (Kind()) {
    case ProxyAuthKind::kAuto:
        co_return co_await ChooseScheme();
    case ProxyAuthKind::kBasic:
        co_return co_await OnLoginRefused();
    case ProxyAuthKind::kNtlm:
    case ProxyAuthKind::kNegotiate:
        if (std::exchange(m_connectionIsLoggedIn, false))
            co_return true;
        if (!m_tokens->TakeChallenge(header::kProxyAuthenticate))
            co_return co_await OnLoginRefused();
        VEK_TRACE_INFO(m_tracer) << " Got " << TokenSchemeName(Kind()) << " token from server";
        co_return true;
    }
    DropConnectionWithoutKeepAlive();
    TryNextProxy(status::kProxyAuthenticationRequired, kProxyConnectNoAuth);
    co_return true;
}

Async<bool> ProxyStage::ChooseScheme() {
    DropConnectionWithoutKeepAlive();
    const HttpHeaders& headers = m_request.transport->GetResponseHeaders();
    const std::uint32_t offered = ParseProxyAuthenticateSchemes(m_request.config.proxyAuthorizationFlags, headers);
    VEK_TRACE_INFO(m_tracer) << "Got supported proxy types " << offered;
    const bool hasUser = m_choice.HasUserName();
    const char* const login = hasUser ? "with login" : "without login";

    if (offered & offered_scheme::kNegotiate) {
        Kind() = ProxyAuthKind::kNegotiate;
        VEK_TRACE_INFO(m_tracer) << "Try Negotiate auth " << login;
    } else if (offered & offered_scheme::kNtlm) {
        Kind() = ProxyAuthKind::kNtlm;
        if (NeedsNtlmLogin()) {
            VEK_TRACE_INFO(m_tracer) << kOnlyNtlmWithLogin;
            co_return co_await RequestProxyCredentials();
        }
        VEK_TRACE_INFO(m_tracer) << "Try NTLM auth " << login;
    } else if (offered & offered_scheme::kBasic) {
        Kind() = ProxyAuthKind::kBasic;
        if (!hasUser) {
            VEK_TRACE_INFO(m_tracer) << " Request credentials for basic auth ";
            co_return co_await RequestProxyCredentials();
        }
        VEK_TRACE_INFO(m_tracer) << " Try basic auth";
    } else if (m_request.url.IsHttps() || FindHeader(headers, header::kProxyAuthenticate)) {
        TryNextProxy(status::kProxyAuthenticationRequired, kProxyConnectNoAuth);
    } else if (!m_choice.NextProxy()) {
        VEK_TRACE_INFO(m_tracer) << "Return 407 to client";
        co_return false;
    }
    co_return true;
}

Async<bool> ProxyStage::OnLoginRefused() {
    DropConnectionWithoutKeepAlive();
    if (Kind() == ProxyAuthKind::kBasic) {
        VEK_TRACE_INFO(m_tracer) << "Request credentials for basic auth ";
    } else {
        VEK_TRACE_INFO(m_tracer) << " Request credentials for " << TokenSchemeName(Kind()) << " auth ";
    }
    m_choice.ReportProxyResult(kProxyAccessDenied, status::kProxyAuthenticationRequired);
    return RequestProxyCredentials();
}

Async<bool> ProxyStage::RequestProxyCredentials() {
    ResetProxyAuth();
    // The proxy would not wait for a person.
    if (m_request.connection)
        m_connect.ReleaseConnection();
    const ProxyChoice::Prompt prompt = co_await m_choice.RequestProxyCredentials();
    if (prompt == ProxyChoice::Prompt::kAnswered)
        co_return true;
    if (prompt == ProxyChoice::Prompt::kFailed) {
        VEK_REQUIRE(m_choice.NextProxy(), kProxyConnectNoAuth);
        co_return true;
    }
    // The proxy's 407 can be the caller's response only to a plain request, and only when there was one.
    VEK_REQUIRE(!m_request.url.IsHttps() && m_request.transport, kProxyConnectNoAuth);
    co_return false;
}

void ProxyStage::TryNextProxy(std::uint16_t httpStatus, vek::result_t result) {
    VEK_TRACE_INFO(m_tracer) << "Try next proxy - update proxy";
    m_choice.ReportProxyResult(result, httpStatus);
    ResetProxyAuth();
    // A refusal is an answer, which must not be taken for a dead connection and asked for again.
    if (m_request.connection)
        m_connect.ReleaseConnection();
    VEK_REQUIRE(m_choice.NextProxy(), result);
}

void ProxyStage::DropConnectionWithoutKeepAlive() {
    if (!m_request.connection || !m_request.transport ||
        !FindHeaderValue(m_request.transport->GetResponseHeaders(), header::kConnection).empty())
        return;
    VEK_TRACE_WARNING(m_tracer) << "Connection header was not found. Set keepalive to false";
    m_connect.CloseConnection();
}

void ProxyStage::ResetProxyAuth() noexcept {
    m_tokens.reset();
    m_probePassed = false;
    m_connectionIsLoggedIn = false;
}

bool ProxyStage::NeedsNtlmLogin() {
    return Kind() == ProxyAuthKind::kNtlm &&
           !(m_request.config.proxyAuthorizationFlags & proxy_authorization::kNtlmCurrentUser) &&
           !m_choice.HasUserName();
}

void ProxyStage::OnComplete(vek::result_t result) const {
    // A proxy's failures were reported as they came, and an idle connection proves nothing new.
    if (vek::Failed(result) ? m_choice.Count() != 0
                            : !m_hasNews && m_request.connection && m_request.connection->WasReused())
        return;
    m_choice.ReportProxyResult(result, m_request.transport ? m_request.transport->GetStatusCode() : 0);
}

}  // namespace wirehub::http::engine
