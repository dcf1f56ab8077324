#pragma once

#include "http/common/plaintext_auth.h"
#include "http/engine/request/request_context.h"

namespace wirehub::http::engine {

/// One NTLM or Negotiate exchange of a request, with a proxy or a server. Each step runs on the client's login threads
/// and gives the value of the next header, empty when there is nothing to send. A step ends with the request's
/// cancellation, so the connect timer bounds it.
class TokenExchange {
public:
    TokenExchange(RequestContext& request, bool negotiate);

    tasks::Async<vek::string_t> Begin(PlaintextAuth login, vek::string_view_t service, vek::string_view_t host);

    /// Keeps the token of the response's header `name`. False when it has none, or one was taken before: the peer has
    /// then refused the login.
    bool TakeChallenge(vek::string_view_t name);
    bool WasChallenged() const noexcept { return m_challenged; }
    bool HasChallenge() const noexcept { return !m_challenge.empty(); }

    tasks::Async<vek::string_t> AnswerChallenge();

private:
    struct Work;

    tasks::Async<vek::string_t> Run(void (Work::*step)());

    RequestContext& m_request;
    const bool m_negotiate;
    std::shared_ptr<Work> m_work;
    vek::string_t m_challenge;
    bool m_challenged = false;
};

}  // namespace wirehub::http::engine
