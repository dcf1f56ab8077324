#pragma once

#include <vek/containers.h>

namespace wirehub::proxy {

/// The script that defines the standard PAC functions on top of dnsResolve and myIpAddress.
vek::string_view_t PacFunctions() noexcept;

}  // namespace wirehub::proxy
