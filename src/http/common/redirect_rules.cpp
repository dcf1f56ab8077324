#include "http/common/redirect_rules.h"

#include "http/common/headers.h"
#include "vek/text/ascii.h"

namespace wirehub::http {

using vek::text::EqualsNoCase;

bool IsSameOrigin(const RequestUrl& left, const RequestUrl& right) noexcept {
    return left.IsHttps() == right.IsHttps() && left.Port() == right.Port() &&
           EqualsNoCase(left.HostForHeaders(), right.HostForHeaders());
}

bool IsBoundToOrigin(vek::string_view_t headerName) noexcept {
    return EqualsNoCase(headerName, header::kAuthorization) || EqualsNoCase(headerName, header::kCookie) ||
           EqualsNoCase(headerName, header::kHost);
}

void DropOriginBoundHeaders(HttpHeaders& headers) {
    std::erase_if(headers, [](const HttpHeaderItem& item) { return IsBoundToOrigin(item.name); });
}

bool IsRedirectAllowed(const RequestUrl& target, std::uint32_t allowedProtocols) noexcept {
    return allowedProtocols & (target.IsHttps() ? redirect_protocols::kHttps : redirect_protocols::kHttp);
}

}  // namespace wirehub::http
