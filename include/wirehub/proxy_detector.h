#pragma once

#include <vek/object.h>
#include <wirehub/proxy_settings.h>

namespace wirehub {

/// Finds proxies from the environment's settings, a PAC script or WPAD. Needs a thread-pool factory.
inline constexpr vek::clsid_t kProxyDetectorClassId = 0xb4cb1e28;

/// Says which proxies serve a URL: the module's detector, or a settings source of the host. Called from any thread.
/// Both operations give kOk when `proxies` is the answer and kFalse when they have none.
struct IProxyDetector : vek::Interface<0xf6664e8d> {
    /// A time-out of 0 is no limit.
    virtual vek::result_t Detect(vek::wstring_view_t url, std::uint32_t typeMask, std::uint32_t timeoutMs,
                                 ProxyList& proxies) = 0;

    /// Answers only what needs no waiting.
    virtual vek::result_t QuickDetect(vek::wstring_view_t url, std::uint32_t typeMask, ProxyList& proxies) = 0;
};

/// A detector flag: a detection that runs out of time answers "direct" instead of nothing.
inline constexpr std::uint32_t kUseDirectOnDetectionError = 1;

/// How the provider steers its detector.
struct IProxyDetectorSettingsInternal : vek::Interface<0x93adc311> {
    virtual vek::result_t SetSettings(bool useIE, bool proxyForLocals, std::uint32_t flags) = 0;

    /// Cancels running detections and forgets downloaded scripts.
    virtual vek::result_t InvalidateCache() = 0;
};

struct ILocalAddressDetector : vek::Interface<0x25a4da49> {
    /// kOk when the host resolves to a private address or to a network of this machine, else kFalse.
    virtual vek::result_t IsLocalAddress(vek::wstring_view_t host) = 0;
};

}  // namespace wirehub
