#pragma once

#include <vek/containers.h>

#include <optional>

namespace wirehub::proxy {

/// How the user wants proxies to be found.
struct InternetSettings {
    bool autoDetect = false;
    std::optional<vek::wstring_t> autoConfigUrl;
    std::optional<vek::wstring_t> proxy;        ///< For ParseIeProxyForUrl; it holds no login.
    std::optional<vek::wstring_t> proxyBypass;  ///< For IsBypassedByList.
};

/// From `http_proxy`, `https_proxy`, `no_proxy` and `auto_proxy`, which is a PAC URL, or empty for WPAD.
/// A proxy that is malformed, or of another protocol such as SOCKS, is left out.
InternetSettings ReadInternetSettings();

}  // namespace wirehub::proxy
