/*
 * Gives revocation trace lines one shared tag, ended by a tab.
 */
#pragma once

namespace wirehub::revocation {

inline constexpr const char* kHttpClientTag = "httpcli\t";

}  // namespace wirehub::revocation
