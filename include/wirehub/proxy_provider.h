#pragma once

#include <vek/request_controller.h>
#include <wirehub/proxy_detector.h>
#include <wirehub/proxy_prompt.h>

namespace wirehub {

/// The proxy provider of the HTTP clients. It takes its IProxyDetector and the prompts from the service locator.
inline constexpr vek::clsid_t kProxySettingsProviderClassId = 0x38255634;

// What a client reports about a proxy, besides kOk.
inline constexpr vek::result_t kProxyAccessDenied = 0xa02a0001;
inline constexpr vek::result_t kProxyUnreachable = 0xa02a0002;

/// Called from any thread.
struct IProxySettingsProvider : vek::Interface<0x7eec5f72> {
    /// Blocks while it detects; a time-out of 0 is no limit. Answers are cached by scheme and host, and a cached
    /// failure is kInvalidResult. IPv6 addresses come in brackets.
    virtual vek::result_t ResolveProxy(vek::wstring_view_t url, std::uint32_t typeMask, std::uint32_t timeoutMs,
                                       ProxyList& proxies) = 0;
    virtual vek::result_t Reserved4() { return vek::kNotImplemented; }

    /// Finds credentials other than those in `proxy`: from the cache, the default proxy or the user. Without a prompt
    /// in the host it fails with kNotImplemented. Cancelling the handle completes with kOperationCancelled, and its
    /// TimedWait answers kFalse on a time-out.
    virtual vek::result_t GetProxyAuthenticationAsync(const ProxySettings& proxy,
                                                      IProxyAuthenticationCompletion* completion,
                                                      vek::IRequestController** handle) = 0;

    /// Reports how a proxy did: kOk, kProxyAccessDenied or kProxyUnreachable. Gives kFalse when nothing changed.
    virtual vek::result_t UpdateProxy2(vek::wstring_view_t url, const ProxySettings& proxy, vek::result_t outcome) = 0;

    /// Reports a success.
    virtual vek::result_t UpdateProxy(vek::wstring_view_t url, const ProxySettings& proxy) = 0;
};

struct IProxySettingsCacheControl : vek::Interface<0x8a7079f3> {
    virtual vek::result_t InvalidateCache() = 0;
};

enum class ProxyMode : std::uint32_t {
    kDisabled = 0,  ///< Always direct.
    kManual = 1,    ///< The default proxy.
    kAuto = 2,      ///< Sources and detection, else the default proxy, whose credentials every proxy may borrow.
    kAuto2 = 3,     ///< As kAuto, but only a proxy at the default proxy's address borrows its credentials.
};

struct ProxyProviderSettings {
    ProxyMode mode = ProxyMode::kDisabled;

    /// The default proxy.
    ProxySettings proxy;

    /// Whether detection reads the user's settings, which are in the environment. Without them it uses WPAD.
    bool useIE = true;

    /// Whether hosts on local networks are reached through a proxy too.
    bool proxyForLocals = false;

    // Lifetimes in the cache, in milliseconds; 0 keeps nothing.
    std::uint32_t cacheTimeout = 300'000;
    std::uint32_t credentialsTimeout = 60'000;
    std::uint32_t failedCacheTimeout = 300'000;

    std::uint32_t detectorFlags = 0;

    /// Never make plain credentials from encrypted ones. Needs a memory cryptor.
    bool useOnlyEncryptedCredentials = false;
};

struct IProxySettingsSetter : vek::Interface<0x70cc5244> {
    virtual vek::result_t SetSettings(const ProxyProviderSettings* settings) = 0;
};

struct IProxySettingsProviderSettings : vek::Interface<0x00bf4877> {
    virtual vek::result_t SetSettings(const ProxyProviderSettings* settings) = 0;

    /// Gives no plain credentials, and leaves `detectorFlags` alone.
    virtual vek::result_t GetSettings(ProxyProviderSettings* settings) = 0;
};

/// The host's own sources of proxy settings. They are asked after the detector, and the last answer holds.
struct IProxySettingsSources : vek::Interface<0x83b126de> {
    /// Replaces the detector and every other source, until any source is removed.
    virtual vek::result_t SetExclusiveSettingsSource(IProxyDetector* source) = 0;
    virtual vek::result_t AddProxySettingsSource(IProxyDetector* source) = 0;
    virtual vek::result_t RemoveProxySettingsSource(IProxyDetector* source) = 0;
};

}  // namespace wirehub
