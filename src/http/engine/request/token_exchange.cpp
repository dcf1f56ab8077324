#include "http/engine/request/token_exchange.h"

#include "http/engine/auth/auth_schemes.h"
#include "http/engine/auth/sspi_authorizer.h"
#include "vek/text/utf.h"

namespace wirehub::http::engine {

using tasks::Async;

/// All that a login thread touches. It outlives a request that has given up on it.
struct TokenExchange::Work {
    void FirstStep() {
        authorizer.emplace(tracer.get(), std::exchange(login, {}), impersonation, package);
        token = authorizer->FirstStepToken(service, host);
    }

    void SecondStep() { token = authorizer->SecondStepToken(token); }

    vek::objptr_t<vek::ITracer> tracer;
    ImpersonationHelper impersonation;
    sspi::Package package;
    PlaintextAuth login;
    vek::wstring_t service;
    vek::wstring_t host;
    std::optional<SspiAuthorizer> authorizer;
    vek::string_t token;  ///< The peer's before a step, and ours after it.
};

TokenExchange::TokenExchange(RequestContext& request, bool negotiate) : m_request(request), m_negotiate(negotiate) {}

Async<vek::string_t> TokenExchange::Begin(PlaintextAuth login, vek::string_view_t service, vek::string_view_t host) {
    m_work = std::make_shared<Work>(Work{.tracer = m_request.tracer,
                                         .impersonation = m_request.client->impersonation,
                                         .package = m_negotiate ? sspi::Package::kNegotiate : sspi::Package::kNtlm,
                                         .login = std::move(login),
                                         .service = vek::text::ToWide(service),
                                         .host = vek::text::ToWide(StripBrackets(host))});
    return Run(&Work::FirstStep);
}

bool TokenExchange::TakeChallenge(vek::string_view_t name) {
    if (std::exchange(m_challenged, true))
        return false;
    m_challenge = FindAuthenticateToken(m_request.transport->GetResponseHeaders(), name, m_negotiate);
    return HasChallenge();
}

Async<vek::string_t> TokenExchange::AnswerChallenge() {
    m_work->token = std::exchange(m_challenge, {});
    return Run(&Work::SecondStep);
}

Async<vek::string_t> TokenExchange::Run(void (Work::*step)()) {
    const ClientServices& client = *m_request.client;
    const std::function<void()> work = std::bind_front(step, m_work);
    co_await client.resources->loginThreads.Run(client.locator.get(), work, m_request.token);
    if (m_work->token.empty())
        co_return vek::string_t();
    co_return vek::string_t(TokenPrefix(m_negotiate)).append(m_work->token);
}

}  // namespace wirehub::http::engine
