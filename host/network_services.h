#pragma once

#include "host/host.h"

namespace wirehub::host {

/// Offers the module's network information provider through the locator, where the proxy provider and the revocation
/// checkers look for it, together with the category events that it needs.
void RegisterNetworkInfo(Host& host);

/// Offers the Wi-Fi events, and the provider that the module's Wi-Fi proxy forwards to.
void RegisterWlanInfo(Host& host);

}  // namespace wirehub::host
