#pragma once

#include <vek/memory_cryptor.h>
#include <wirehub/http_types.h>
#include <wirehub/proxy_settings.h>

// Which schemes a peer offers, and which of them the bits of proxy_authorization allow.

namespace wirehub::http::engine {

namespace offered_scheme {
inline constexpr std::uint32_t kNtlm = 1;
inline constexpr std::uint32_t kBasic = 2;
inline constexpr std::uint32_t kNegotiate = 4;
}  // namespace offered_scheme

/// What stands before a token in a header.
constexpr vek::string_view_t TokenPrefix(bool negotiate) noexcept {
    return negotiate ? "Negotiate " : "NTLM ";
}

/// The token of the first header `name` that has exactly that prefix, or an empty one.
vek::string_view_t FindAuthenticateToken(const HttpHeaders& headers, vek::string_view_t name, bool negotiate) noexcept;

/// The allowed schemes of a proxy's challenge, as bits of offered_scheme.
std::uint32_t ParseProxyAuthenticateSchemes(std::uint32_t flags, const HttpHeaders& headers) noexcept;

/// Whether `flags` allow the scheme for anybody.
bool IsSchemeAllowed(std::uint32_t flags, ProxyAuthKind kind) noexcept;

/// Whether `flags` allow a proxy with credentials of `kind`. Only NTLM asks `hasUserName`, which may decrypt.
template <class HasUserName>
bool IsProxyAllowed(std::uint32_t flags, ProxyAuthKind kind, HasUserName&& hasUserName) {
    if (kind != ProxyAuthKind::kNtlm)
        return IsSchemeAllowed(flags, kind);
    return flags & (hasUserName() ? proxy_authorization::kNtlmWithLogin : proxy_authorization::kNtlmCurrentUser);
}

}  // namespace wirehub::http::engine
