#pragma once

namespace platform {

/// libcurl opens the file that SSLKEYLOGFILE names when it starts, and from then on writes the secrets of every TLS
/// connection in the process to it. Clears the variable; true when it named a file. Call it before curl_global_init.
bool ForbidTlsKeyLog() noexcept;

}  // namespace platform
