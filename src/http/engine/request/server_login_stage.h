#pragma once

#include "http/engine/request/token_exchange.h"

namespace wirehub::http::engine {

/// Puts the request's login into its Authorization header, and decides when the request goes to the server again.
class ServerLoginStage {
public:
    /// Throws for a login that cannot be used. Basic needs nothing further.
    explicit ServerLoginStage(RequestContext& request);

    /// Whether the current URL gets an NTLM or Negotiate login.
    bool ExchangesTokens() const noexcept;

    /// Before each pass, because a token serves only once.
    tasks::Async<> PrepareFirstLeg();

    /// With the head of the server's response. True when that response is dropped and the request is to be sent again,
    /// on the connection that it holds if it still holds one.
    tasks::Async<bool> PrepareNextLeg();

private:
    /// Empty when the response has no token to go on with; Negotiate also refuses by a token.
    tasks::Async<vek::string_t> AnswerChallenge();

    /// The current user's login has nothing to decrypt, and needs no cryptor.
    PlaintextAuth DecryptLogin() const;

    /// The login of the token exchanges, decrypted for the first.
    const PlaintextAuth& TokenLogin();

    void SetAuthorization(vek::string_view_t value);

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    std::optional<TokenExchange> m_exchange;
    std::optional<PlaintextAuth> m_tokenLogin;
};

}  // namespace wirehub::http::engine
