#pragma once

namespace wirehub::proxy {

// What the trace records of each component begin with.
inline constexpr const char* kProviderTag = "proxysp\t";
inline constexpr const char* kCacheTag = "proxysp\tcache\t";
inline constexpr const char* kDetectorTag = "proxydet\t";
inline constexpr const char* kAdapterTag = "proxysp_adapter\t";
inline constexpr const char* kAsyncProviderTag = "aproxysp\t";

}  // namespace wirehub::proxy
