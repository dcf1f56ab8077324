#pragma once

#include <optional>

#include "http/common/plaintext_auth.h"

namespace wirehub::http::engine {

/// The value of the header; nothing unless there is both a user name and a password.
/// Throws kInvalidArgument for a user name with a colon.
std::optional<vek::CompactString> MakeBasicAuthorizationValue(vek::ITracer* tracer, const PlaintextAuth& login);

}  // namespace wirehub::http::engine
