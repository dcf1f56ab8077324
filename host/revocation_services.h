#pragma once

#include "host/host.h"

namespace wirehub::host {

/// Offers the revocation cache, and a checker for each HTTP stack, through the locator. The host needs a data folder.
/// Call it after RegisterProxyServices, so that the downloads find their proxies, and before making clients.
void RegisterRevocationServices(Host& host);

}  // namespace wirehub::host
