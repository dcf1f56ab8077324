#pragma once

#include "proxy/system/auto_proxy.h"

namespace wirehub::proxy {

inline constexpr std::size_t kLargestPacScript = 2 << 20;

/// Downloads a script over http or https, never through a proxy, within a limit of size and of time.
AutoProxyError DownloadPacScript(vek::ITracer* tracer, const vek::string_t& url, bool autoLogon,
                                 const vek::CancellationToken& token, vek::string_t& script);

}  // namespace wirehub::proxy
