#pragma once

#include <vek/object.h>
#include <wirehub/proxy_settings.h>

#include <atomic>

#include "proxy/clock.h"
#include "proxy/credential_vault.h"
#include "proxy/system/auto_proxy.h"
#include "proxy/system/internet_settings.h"

namespace wirehub::proxy {

/// Receives the end of a detection: exactly one call, on any thread. An empty list means a direct connection.
struct IProxyDetectCallback : vek::Interface<0xccba5d3c> {
    virtual vek::result_t OnProxyDetectRequestFailed(vek::result_t result) = 0;
    virtual vek::result_t OnProxyDetectRequestSucceeded(const ProxyList& proxies) = 0;
};

/// What detection needs of the machine.
struct ProxySystem {
    std::function<InternetSettings()> readSettings = [] { return ReadInternetSettings(CredentialVault({}, {})); };
    std::function<std::unique_ptr<AutoProxyService>(vek::ITracer*)> openService = OpenAutoProxyService;
    Clock now = std::chrono::steady_clock::now;
};

/// All that detection has learnt about the network; a reset replaces it. The running queries share it.
struct WinHttpSession {
    const std::unique_ptr<AutoProxyService> service;
    const vek::CancellationSource cancellation{};
    std::atomic<bool> wpadSuspended = false;
};

}  // namespace wirehub::proxy
