#pragma once

#include <wirehub/http_types.h>

#include "http/common/request_url.h"

namespace wirehub::http {

/// The most of a body that is read and dropped, so that its connection may carry the request that follows: that of a
/// redirect that is followed, or of a demand for a login that is answered. Past it the connection goes, and the next
/// request takes a new one at once, however long the server would go on.
inline constexpr std::uint64_t kMostDrainedBodyBytes = 64 * 1024;

/// Whether scheme, host name and port are the same. A login follows a redirect only within its origin.
bool IsSameOrigin(const RequestUrl& left, const RequestUrl& right) noexcept;

/// Authorization, Cookie and Host: the headers that must not follow a redirect to another origin.
bool IsBoundToOrigin(vek::string_view_t headerName) noexcept;
void DropOriginBoundHeaders(HttpHeaders& headers);

/// `allowedProtocols` has the bits of redirect_protocols.
bool IsRedirectAllowed(const RequestUrl& target, std::uint32_t allowedProtocols) noexcept;

}  // namespace wirehub::http
