#pragma once

#include <vek/implements.h>
#include <wirehub/proxy_provider.h>

#include "proxy/address_detector.h"
#include "proxy/authentication_manager.h"
#include "proxy/connection_watch.h"
#include "proxy/request_registry.h"
#include "proxy/settings_cache.h"
#include "proxy/settings_sources.h"
#include "proxy/thread_pool_facade.h"
#include "vek/object/services.h"

namespace wirehub::proxy {

/// Answers which proxies reach a URL and with which credentials. Called from any thread.
///
/// One lock guards the settings, the sources and the cache. It is left while anything slow runs: sources, the detector,
/// name resolution and prompts. The operations lie in provider.cpp (settings), provider_resolution.cpp and
/// provider_credentials.cpp.
class ProxySettingsProvider final
    : public vek::Implements<IProxySettingsProvider, IProxySettingsCacheControl, IProxySettingsSetter,
                             IProxySettingsProviderSettings, IProxySettingsSources> {
public:
    explicit ProxySettingsProvider(vek::IServiceLocator* locator);
    ~ProxySettingsProvider() override;

    vek::result_t ResolveProxy(vek::wstring_view_t url, std::uint32_t typeMask, std::uint32_t timeoutMs,
                               ProxyList& proxies) override;
    vek::result_t GetProxyAuthenticationAsync(const ProxySettings& proxy, IProxyAuthenticationCompletion* completion,
                                              vek::IRequestController** handle) override;
    vek::result_t UpdateProxy2(vek::wstring_view_t url, const ProxySettings& proxyUpdate,
                               vek::result_t outcome) override;
    vek::result_t UpdateProxy(vek::wstring_view_t url, const ProxySettings& proxy) override;

    vek::result_t InvalidateCache() override;
    vek::result_t SetSettings(const ProxyProviderSettings* settings) override;
    vek::result_t GetSettings(ProxyProviderSettings* settings) override;

    vek::result_t SetExclusiveSettingsSource(IProxyDetector* source) override;
    vek::result_t AddProxySettingsSource(IProxyDetector* source) override;
    vek::result_t RemoveProxySettingsSource(IProxyDetector* source) override;

private:
    using Lock = std::unique_lock<std::recursive_mutex>;

    /// A URL and what the cache knows it by: its scheme and host.
    struct Target {
        vek::wstring_view_t url;
        vek::wstring_view_t host;
        vek::wstring_t key;
    };

    static Target BuildTargetKey(vek::wstring_view_t url);
    static void BracketIpv6Address(ProxySettings& proxy);

    vek::ITracer* Tracer() const noexcept { return m_services.Tracer(); }
    bool IsAutomatic() const noexcept;

    // Settings; all under the lock.
    vek::result_t ApplySettings(ProxyProviderSettings settings);
    bool ChangesAnswers(const ProxyProviderSettings& settings) const;
    void ClearCache();
    vek::result_t TryGetDetector();
    template <class Call>
    void SteerDetector(Lock& lock, bool clearedCache, Call call);

    // Resolution. Those that take the lock leave it for a while.
    vek::result_t WaitForLeader(const ProxyRequestGuard& request, const Target& target, std::uint32_t& timeoutMs) const;
    vek::result_t ResolveProxyImpl(const Target& target, std::optional<std::uint32_t> timeoutMs, ProxyList& proxies);
    std::optional<vek::result_t> FindInCache(const Target& target, ProxyList& proxies);
    vek::result_t DetectProxies(Lock& lock, const Target& target, std::uint32_t timeoutMs, ProxyList& proxies);
    void AddDefaultProxy(Lock& lock, const Target& target, std::uint32_t timeoutMs, ProxyList& proxies);
    bool IsHostLocal(vek::wstring_view_t host, std::uint32_t timeoutMs) const;

    // Credentials. The first two run under the lock.
    bool ApplyDefaultProxyAuth(ProxySettings& proxy) const;
    void Secure(ProxyCredentials& credentials) const;
    std::optional<ProxySettings> FindCachedAuth(const ProxySettings& proxy, const ProxyCredentials& rejected);
    vek::objptr_t<IProxyAuthenticationAsyncCallback> FindPrompt();
    void AcceptPromptAnswer(ProxySettings& proxy);

    const vek::ServiceLocatorHolder m_services;
    const CredentialVault m_vault;
    const AddressDetector m_addressDetector{Tracer()};
    ProxyRequestRegistry m_requests{Tracer()};

    std::recursive_mutex m_mutex;
    ProxyProviderSettings m_settings;
    vek::objptr_t<IProxyDetector> m_detector;
    SettingsSources m_sources{Tracer()};
    ProxySettingsCache m_cache{Tracer(), m_vault};
    std::optional<ProxyThreadPoolFacade> m_threadPoolFacade;

    // A resolution is cached only when no clearing, with its reset of the detector, overlapped it.
    std::uint64_t m_generation = 0;
    std::uint32_t m_resetsUnderWay = 0;

    const std::shared_ptr<AuthenticationRequestManager> m_prompts;
    std::optional<ConnectionWatch> m_connectionWatch;
};

}  // namespace wirehub::proxy
