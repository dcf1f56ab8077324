#pragma once

#include <vek/containers.h>

namespace wirehub::proxy {

/// The script that defines the standard PAC functions on top of the native lookups (dnsResolve, dnsResolveEx,
/// myIpAddress, myIpAddressEx).
vek::string_view_t PacFunctions() noexcept;

}  // namespace wirehub::proxy
