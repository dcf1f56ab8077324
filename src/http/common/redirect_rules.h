#pragma once

#include <wirehub/http_types.h>

#include "http/common/request_url.h"

namespace wirehub::http {

/// Whether scheme, host name and port are the same. A login follows a redirect only within its origin.
bool IsSameOrigin(const RequestUrl& left, const RequestUrl& right) noexcept;

/// Authorization, Cookie and Host: the headers that must not follow a redirect to another origin.
bool IsBoundToOrigin(vek::string_view_t headerName) noexcept;
void DropOriginBoundHeaders(HttpHeaders& headers);

/// `allowedProtocols` has the bits of redirect_protocols.
bool IsRedirectAllowed(const RequestUrl& target, std::uint32_t allowedProtocols) noexcept;

}  // namespace wirehub::http
