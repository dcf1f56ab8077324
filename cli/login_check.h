#pragma once

#include <wirehub/http_client.h>

#include "host/host.h"

namespace wirehub::cli {

/// What keeps the current user from logging in to the server of `url` with `kind`, in words for a person, or empty when
/// nothing does. Only NTLM and Negotiate log in as the current user; the module says that they cannot by failing the
/// request, or the server by refusing it.
std::string FindMissingLogin(const host::Host& host, http_client::AuthorizationKind kind, std::string_view url);

}  // namespace wirehub::cli
