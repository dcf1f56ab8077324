#include "http/curl/request/login.h"

#include "http/curl/trace.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {
namespace {

template <std::uint32_t TypeId>
Login ConvertDomainLogin(Login::Kind kind, const DomainAuthorizationSettings<TypeId>& settings) {
    const vek::wstring_t name =
        settings.domain.empty() ? settings.userName : settings.domain + u'\\' + settings.userName;
    return {kind, vek::text::Utf16ToUtf8(name), vek::text::SecretToUtf8(settings.password)};
}

struct LoginOptions {
    CURLoption scheme;
    CURLoption userName;
    CURLoption password;
};

void ApplyLogin(vek::ITracer* tracer, CurlHandles& curl, const Login& login, const LoginOptions& options) {
    if (login.kind == Login::Kind::kNone)
        return;
    if (login.kind != Login::Kind::kNegotiate) {
        curl.Set(options.scheme, login.kind == Login::Kind::kBasic ? CURLAUTH_BASIC : CURLAUTH_NTLM);
    } else if (const CURLcode code = curl_easy_setopt(curl.Easy(), options.scheme, CURLAUTH_NEGOTIATE)) {
        VEK_TRACE_ERROR(tracer) << kTag << ": Negotiate auth is unsupported by CURL, error code:" << code;
        return;
    }
    // Without a name, even an empty one, libcurl does not log in at all.
    if (!login.userName.empty() || login.UsesCurrentIdentity())
        curl.Set(options.userName, login.userName.c_str());
    if (!login.userName.empty())
        curl.SetSecret(options.password, login.password.c_str());
}

}  // namespace

Login ConvertRequestAuthorization(const HttpRequestAuthorization& authorization) {
    const auto loginOf = [&](Login::Kind kind) {
        return Login{kind, vek::string_t(authorization.userName), vek::CompactString(authorization.password)};
    };
    switch (authorization.kind) {
    case AuthorizationKind::kBasic:
        return loginOf(Login::Kind::kBasic);
    case AuthorizationKind::kNtlm:
        return loginOf(Login::Kind::kNtlm);
    case AuthorizationKind::kNegotiate:
        return loginOf(Login::Kind::kNegotiate);
    default:
        return {};
    }
}

Login ConvertAuthorizationSettings(const AuthorizationSettingsHolder& settings) {
    if (const auto* basic = std::get_if<BasicAuthorizationSettings>(&settings))
        return {Login::Kind::kBasic, basic->userName, basic->password};
    if (const auto* ntlm = std::get_if<NtlmAuthorizationSettings>(&settings))
        return ConvertDomainLogin(Login::Kind::kNtlm, *ntlm);
    if (const auto* negotiate = std::get_if<NegotiateAuthorizationSettings>(&settings))
        return ConvertDomainLogin(Login::Kind::kNegotiate, *negotiate);
    return {};
}

void ApplyHttpAuthOptions(vek::ITracer* tracer, CurlHandles& curl, const Login& login) {
    ApplyLogin(tracer, curl, login, {CURLOPT_HTTPAUTH, CURLOPT_USERNAME, CURLOPT_PASSWORD});
}

void ApplyProxyAuthOptions(vek::ITracer* tracer, CurlHandles& curl, const Login& login) {
    ApplyLogin(tracer, curl, login, {CURLOPT_PROXYAUTH, CURLOPT_PROXYUSERNAME, CURLOPT_PROXYPASSWORD});
}

}  // namespace wirehub::http_client
