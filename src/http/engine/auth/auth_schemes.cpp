#include "http/engine/auth/auth_schemes.h"

#include "http/common/headers.h"
#include "proxy/proxy_records.h"
#include "vek/text/ascii.h"

namespace wirehub::http::engine {

using namespace proxy_authorization;
using vek::text::EqualsNoCase;

vek::string_view_t FindAuthenticateToken(const HttpHeaders& headers, vek::string_view_t name, bool negotiate) noexcept {
    const vek::string_view_t prefix = TokenPrefix(negotiate);
    for (const HttpHeaderItem& item : headers) {
        if (EqualsNoCase(item.name, name) && item.value.starts_with(prefix))
            return vek::string_view_t(item.value).substr(prefix.size());
    }
    return {};
}

std::uint32_t ParseProxyAuthenticateSchemes(std::uint32_t flags, const HttpHeaders& headers) noexcept {
    static constexpr struct {
        vek::string_view_t name;
        ProxyAuthKind kind;
        std::uint32_t bit;
    } kSchemes[] = {
        {"basic", ProxyAuthKind::kBasic, offered_scheme::kBasic},
        {"ntlm", ProxyAuthKind::kNtlm, offered_scheme::kNtlm},
        {"negotiate", ProxyAuthKind::kNegotiate, offered_scheme::kNegotiate},
    };

    std::uint32_t offered = 0;
    for (const HttpHeaderItem& item : headers) {
        if (!EqualsNoCase(item.name, header::kProxyAuthenticate))
            continue;
        for (const auto& scheme : kSchemes) {
            if (vek::text::StartsWithNoCase(item.value, scheme.name) && IsSchemeAllowed(flags, scheme.kind))
                offered |= scheme.bit;
        }
    }
    return offered;
}

bool IsSchemeAllowed(std::uint32_t flags, ProxyAuthKind kind) noexcept {
    switch (kind) {
    case ProxyAuthKind::kBasic:
        return flags & kBasic;
    case ProxyAuthKind::kNtlm:
        return flags & (kNtlmCurrentUser | kNtlmWithLogin);
    case ProxyAuthKind::kNegotiate:
        return flags & kNegotiate;
    default:
        return true;
    }
}

}  // namespace wirehub::http::engine
