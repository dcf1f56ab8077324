#include "http/engine/request/server_login_stage.h"

#include "http/common/headers.h"
#include "http/common/status.h"
#include "http/engine/auth/basic_authorization.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub::http::engine {
namespace {

/// Servers are registered under this class whatever the URL's scheme.
constexpr vek::string_view_t kServerServiceClass = "HTTPS";

vek::CompactString16 DecryptText(vek::IMemoryCryptor& cryptor, vek::bytes_view_t encrypted) {
    vek::CompactString text;
    if (!encrypted.empty())
        VEK_CHECK_RESULT(cryptor.DecryptNarrow(text, encrypted));
    return vek::text::SecretToUtf16(text);
}

}  // namespace

using tasks::Async;

ServerLoginStage::ServerLoginStage(RequestContext& request) : m_request(request), m_tracer(request.tracerRef) {
    HttpRequestParameters& parameters = request.parameters;
    if (!parameters.httpAuthorization)
        return;
    VEK_REQUIRE(!FindHeader(parameters.headers, header::kAuthorization), vek::kInvalidArgument,
                "http request must not have Authorization header");
    if (parameters.httpAuthorization->kind == HttpAuthorizationKind::kBasic) {
        if (const auto value = MakeBasicAuthorizationValue(m_tracer, DecryptLogin()))
            SetAuthorization(*value);
        return;
    }
    VEK_REQUIRE(ExchangesTokens(), vek::kNotSupported, "http authorization method is not supported yet");
    VEK_REQUIRE(request.config.httpVersion != http_client::HttpProtocolVersion::kHttp2, vek::kNotSupported,
                "http2 & ntlm/negotiate http auth are not supported");
    // A server may bind the login to the connection, and would then take the next request on it for this user's.
    parameters.keepAlive = false;
}

bool ServerLoginStage::ExchangesTokens() const noexcept {
    const std::optional<HttpAuthorization>& login = m_request.parameters.httpAuthorization;
    return login && (login->kind == HttpAuthorizationKind::kNtlm || login->kind == HttpAuthorizationKind::kNegotiate);
}

Async<> ServerLoginStage::PrepareFirstLeg() {
    HttpRequestParameters& parameters = m_request.parameters;
    const bool negotiate = parameters.httpAuthorization->kind == HttpAuthorizationKind::kNegotiate;
    m_exchange.emplace(m_request, negotiate);
    const vek::string_t value =
        co_await m_exchange->Begin(TokenLogin(), kServerServiceClass, m_request.url.HostForHeaders());
    SetAuthorization(value);
    // Kerberos succeeds with its first leg, whereas NTLM always needs a second.
    parameters.bodyIsWithheld = !negotiate && parameters.HasBody();
}

Async<bool> ServerLoginStage::PrepareNextLeg() {
    const std::uint16_t code = m_request.transport->GetStatusCode();
    vek::string_t answer;
    if (code == status::kUnauthorized) {
        VEK_TRACE_INFO(m_tracer) << "Got http auth response status " << code;
        answer = co_await AnswerChallenge();
        if (answer.empty())
            co_return false;
        VEK_TRACE_INFO(m_tracer) << "Performing second step http auth";
    } else if (m_request.parameters.bodyIsWithheld && code != status::kProxyAuthenticationRequired) {
        VEK_TRACE_INFO(m_tracer) << "No challenge came. Repeating the request with its body";
    } else {
        co_return false;
    }

    co_await m_request.DiscardResponseBody();
    m_request.StopTransport();
    m_request.parameters.bodyIsWithheld = false;
    m_request.connectTimer.Start();
    if (!answer.empty())
        SetAuthorization(answer);
    co_return true;
}

Async<vek::string_t> ServerLoginStage::AnswerChallenge() {
    vek::string_t answer;
    if (!m_exchange->TakeChallenge(header::kWwwAuthenticate))
        co_return answer;
    m_request.connectTimer.Start();
    try {
        answer = co_await m_exchange->AnswerChallenge();
    } catch (const vek::CheckFailedException&) {
        vek::ManageException(m_tracer);
    }
    m_request.connectTimer.Stop();
    co_return answer;
}

PlaintextAuth ServerLoginStage::DecryptLogin() const {
    const HttpAuthorization& login = *m_request.parameters.httpAuthorization;
    if (login.encryptedUserName.empty() && login.encryptedPassword.empty())
        return {};
    vek::IMemoryCryptor* const cryptor = m_request.client->ssl.memoryCryptor.get();
    VEK_REQUIRE(cryptor, vek::kNotSupported, "A login needs the host's memory cryptor");
    VEK_TRACE_INFO(m_tracer)
        << "httpcli GetPlaintextAuth: using IMemoryCryptor and encryptedUserName, encryptedPassword";
    return {DecryptText(*cryptor, login.encryptedUserName), DecryptText(*cryptor, login.encryptedPassword)};
}

const PlaintextAuth& ServerLoginStage::TokenLogin() {
    if (!m_tokenLogin)
        m_tokenLogin = DecryptLogin();
    return *m_tokenLogin;
}

void ServerLoginStage::SetAuthorization(vek::string_view_t value) {
    HttpHeaders& headers = m_request.parameters.headers;
    std::erase_if(headers, [](const HttpHeaderItem& item) { return item.name == header::kAuthorization; });
    if (!value.empty())
        AddHeader(headers, header::kAuthorization, value);
}

}  // namespace wirehub::http::engine
