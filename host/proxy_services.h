#pragma once

#include <wirehub/proxy_provider.h>

#include <functional>
#include <string>

#include "host/host.h"

namespace wirehub::host {

/// How the host reaches servers. With neither a fixed proxy nor a PAC URL, the environment's settings hold.
struct ProxyOptions {
    /// "HOST:PORT", used for every server.
    std::string fixedProxy;

    /// Takes the place of `auto_proxy` in this process's environment, which is where the module reads it.
    std::string pacUrl;

    /// Offered to any proxy that asks for a login; the plain texts are enough.
    ProxyCredentials credentials;

    /// Asks the user, on a pool thread, when a proxy refuses: it writes `credentials` and returns true, or declines.
    std::function<bool(ProxySettings& proxy)> prompt;
};

/// Reads a fixed proxy, "HOST:PORT" or "http://HOST:PORT". Throws when it is malformed.
ProxySettings ParseFixedProxy(const std::string& text);

/// False when neither the options nor the environment name a proxy or a script. Every request is then direct, and a
/// host that leaves the services out spares each one the trip to the provider's threads.
bool MayNeedProxy(const ProxyOptions& options);

/// Puts the module's proxy detector, its provider and the provider's task-based face into the locator, where both HTTP
/// stacks look for them. Local servers are proxied like any other. Call it before making clients, and after registering
/// network events for the cache to follow. Throws when an option is malformed.
vek::objptr_t<IProxySettingsProvider> RegisterProxyServices(Host& host, const ProxyOptions& options = {});

}  // namespace wirehub::host
