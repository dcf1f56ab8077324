#pragma once

#include "http/common/plaintext_auth.h"
#include "http/engine/auth/impersonation_helper.h"
#include "sspi/context.h"

namespace wirehub::http::engine {

/// The two tokens that a client sends in an NTLM or Negotiate exchange, as Base64 text. One thread uses it at a time.
/// The constructor and both steps may block on the KDC, and throw CheckFailedException when the package fails.
class SspiAuthorizer {
public:
    /// Without a user name it takes the credentials of the impersonated user.
    SspiAuthorizer(vek::ITracer* tracer, const PlaintextAuth& login, const ImpersonationHelper& impersonation,
                   sspi::Package package);

    /// The peer is "service/host", or unnamed when both are empty.
    vek::string_t FirstStepToken(vek::wstring_view_t service, vek::wstring_view_t host);
    vek::string_t SecondStepToken(vek::string_view_t challenge);

private:
    vek::string_t Step(vek::bytes_view_t input, vek::string_view_t failure, bool mayContinue);

    const sspi::Package m_package;
    sspi::Credentials m_credentials;
    sspi::Context m_context;
    vek::wstring_t m_target;
};

}  // namespace wirehub::http::engine
