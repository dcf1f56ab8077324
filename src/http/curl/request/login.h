#pragma once

#include <vek/tracer.h>
#include <wirehub/http_client_deprecated.h>

#include "http/curl/curl_handles.h"

namespace wirehub::http_client {

/// A login to a server or a proxy, as libcurl takes it. With NTLM and Negotiate, an empty name is the current user.
struct Login {
    enum class Kind : std::uint32_t { kNone = 0, kBasic = 1, kNtlm = 2, kNegotiate = 3 };

    bool UsesCurrentIdentity() const noexcept { return kind == Kind::kNtlm || kind == Kind::kNegotiate; }

    Kind kind = Kind::kNone;
    vek::string_t userName;
    vek::CompactString password;
};

Login ConvertRequestAuthorization(const HttpRequestAuthorization& authorization);
Login ConvertAuthorizationSettings(const AuthorizationSettingsHolder& settings);

void ApplyHttpAuthOptions(vek::ITracer* tracer, CurlHandles& curl, const Login& login);
void ApplyProxyAuthOptions(vek::ITracer* tracer, CurlHandles& curl, const Login& login);

}  // namespace wirehub::http_client
