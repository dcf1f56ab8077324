#pragma once

#include <vek/containers.h>
#include <wirehub/proxy_settings.h>

#include <optional>

#include "proxy/system/no_proxy.h"

namespace wirehub::proxy {

class CredentialVault;

/// How the user wants proxies to be found.
struct InternetSettings {
    bool autoDetect = false;
    std::optional<vek::wstring_t> autoConfigUrl;
    std::optional<vek::wstring_t> proxy;        ///< For ParseIeProxyForUrl; it holds no login.
    std::optional<vek::wstring_t> proxyBypass;  ///< For IsBypassedByList.
    NoProxyList noProxy;                        ///< For IsBypassedByNoProxy.

    // The logins of the proxies for http and for https targets; encrypted when there is a cryptor.
    ProxyCredentials httpLogin;
    ProxyCredentials httpsLogin;
};

/// From the environment, where the small letters win: `http_proxy`; `https_proxy` or `HTTPS_PROXY`; `no_proxy` or
/// `NO_PROXY`; `auto_proxy` or `AUTO_PROXY`, a PAC URL, or empty for WPAD. Never from `HTTP_PROXY`, which a CGI program
/// receives from any client's "Proxy:" header. A proxy that is malformed, or of another protocol such as SOCKS, is left
/// out. The login in a proxy's URL goes to `vault` at once; an https URL gives none, since the proxy is reached
/// without TLS.
InternetSettings ReadInternetSettings(const CredentialVault& vault);

}  // namespace wirehub::proxy
