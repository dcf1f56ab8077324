#include "http/engine/auth/basic_authorization.h"

#include "vek/error/check.h"
#include "vek/text/base64.h"
#include "vek/text/utf.h"

namespace wirehub::http::engine {

std::optional<vek::CompactString> MakeBasicAuthorizationValue(vek::ITracer* tracer, const PlaintextAuth& login) {
    if (login.userName.find(u':') != login.userName.npos) {
        VEK_TRACE_ERROR(tracer) << "Username cannot contain : symbol for basic auth!";
        VEK_CHECK_RESULT(vek::kInvalidArgument);
    }
    // An empty password is a password: only a missing user name leaves the login out.
    if (login.userName.empty())
        return std::nullopt;
    vek::CompactString joined = vek::text::SecretToUtf8(login.userName);
    joined.append(":").append(vek::text::SecretToUtf8(login.password));
    vek::CompactString value = "Basic ";
    value.append(vek::text::EncodeSecretBase64(vek::AsBytes(joined)));
    return value;
}

}  // namespace wirehub::http::engine
