#pragma once

#include "http/engine/request/connect_stage.h"
#include "http/engine/request/exchange_stage.h"
#include "http/engine/request/proxy_choice.h"
#include "http/engine/request/token_exchange.h"

namespace wirehub::http::engine {

/// Takes a request past its proxies: it tries them in order, and logs in to the one that asks.
class ProxyStage {
public:
    enum class Route {
        kDirect,    ///< No proxy is to be used, and nothing has been sent.
        kTunnel,    ///< The request's connection leads to the server.
        kAnswered,  ///< The request went to the proxy as plain HTTP, and the head of the response is there.
    };

    ProxyStage(RequestContext& request, ConnectStage& connect, ExchangeStage& exchange)
        : m_request(request), m_tracer(request.tracerRef), m_connect(connect), m_exchange(exchange) {}

    /// Once for each URL.
    tasks::Async<> ChooseProxies();

    /// What ChooseProxies has found; empty for a direct connection.
    const ProxyList& Proxies() const noexcept { return m_choice.Proxies(); }

    /// Starts with the current proxy, and with the connection to it if one is held.
    tasks::Async<Route> PassProxy();

    /// When the request has ended, and still has its connection and its transport.
    void OnComplete(vek::result_t result) const;

private:
    // In all of these, true asks for another attempt: with the next proxy, other credentials or the next token.
    tasks::Async<bool> Attempt();
    tasks::Async<bool> ConnectThroughProxy();
    tasks::Async<bool> ConnectThroughProxyTunnel();
    tasks::Async<bool> OnProxyAuthenticationRequired();
    tasks::Async<bool> ChooseScheme();
    tasks::Async<bool> OnLoginRefused();
    tasks::Async<bool> RequestProxyCredentials();

    /// Throws `result` when no proxy is left.
    void TryNextProxy(std::uint16_t httpStatus, vek::result_t result);

    /// False when the proxy could not be reached and another has taken its place.
    tasks::Async<bool> ConnectToProxy();

    /// False when the credentials give no token.
    tasks::Async<bool> PrepareAuthorization();
    tasks::Async<vek::string_t> NextToken();

    /// Sends `m_sent` with the proxy's headers, and gives the status of the reply.
    tasks::Async<std::uint16_t> Send(RequestForm form);
    tasks::Async<> DiscardReply();

    void DropConnectionWithoutKeepAlive();
    void ResetProxyAuth() noexcept;

    ProxyAuthKind& Kind() noexcept { return m_choice.Current().credentials.kind; }
    bool HasChallenge() const noexcept { return m_tokens && m_tokens->HasChallenge(); }
    bool NeedsNtlmLogin();

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    ConnectStage& m_connect;
    ExchangeStage& m_exchange;
    ProxyChoice m_choice{m_request};

    std::optional<TokenExchange> m_tokens;
    vek::CompactString m_authorization;

    /// What goes to the proxy. The request's transport borrows it.
    HttpRequestParameters m_sent;

    /// The held connection has been through a challenge. Another would break the login to the server that runs on it.
    bool m_connectionIsLoggedIn = false;

    /// The proxy has let a stand-in for the request through without a challenge.
    bool m_probePassed = false;

    /// The proxy or its credentials are no longer those that the provider named first.
    bool m_hasNews = false;
};

}  // namespace wirehub::http::engine
