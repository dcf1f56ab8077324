#pragma once

#include <map>
#include <optional>
#include <vector>

#include "proxy/clock.h"
#include "proxy/credential_vault.h"

namespace wirehub::proxy {

/// The proxies of recent targets, in the order to try them, and the credentials that last worked for each proxy.
/// A proxy is known by address and port, for as long as a target lists it. The provider's lock guards the cache.
class ProxySettingsCache {
public:
    /// In milliseconds; 0 keeps nothing. They govern what is stored from now on.
    struct Lifetimes {
        std::uint32_t cacheTimeout = 300'000;
        std::uint32_t credentialsTimeout = 60'000;
        std::uint32_t failedCacheTimeout = 300'000;
    };

    ProxySettingsCache(vek::ITracer* tracer, CredentialVault vault, Clock now = std::chrono::steady_clock::now);

    void SetLifetimes(const Lifetimes& lifetimes) noexcept { m_lifetimes = lifetimes; }

    /// Appends the target's proxies, each with its cached credentials.
    bool FindProxy(const vek::wstring_t& key, bool& resolvedOk, ProxyList& proxies);

    /// Gives cached credentials to the proxies that have no user name.
    void FindProxyCredentials(ProxyList& proxies);

    /// `proxy` with its cached credentials, if they name a user.
    std::optional<ProxySettings> FindProxyCredentials(const ProxySettings& proxy);

    /// Leaves a target that is already known as it is.
    void AddProxy(const vek::wstring_t& key, bool resolvedOk, const ProxyList& proxies);

    // The reports return whether they were taken.
    bool MoveRecentlyUsedProxyToTheHead(const vek::wstring_t& key, const ProxySettings& proxy);
    bool MoveBadProxyToTheTail(const vek::wstring_t& key, const ProxySettings& proxy);
    bool UpdateProxyCredentials(const ProxySettings& proxy);
    bool DeleteProxyCredentials(const ProxySettings& proxy);

    void Clear();
    ProxyList GetProxyList(const vek::wstring_t& key) const;

private:
    struct ProxyRecord {
        bool HasCredentials() const noexcept { return credentialsTimeout != 0; }
        void ForgetCredentials();

        ProxySettings proxy;
        std::uint32_t used = 0;
        ProxyCredentials cachedCredentials;
        TimePoint credentialsTime;
        std::uint32_t credentialsTimeout = 0;
    };

    struct UrlEntry {
        bool resolvedOk = false;
        std::vector<ProxyRecord*> proxyRefs;
    };

    using ProxyKey = std::pair<vek::wstring_t, std::uint16_t>;
    using UrlMap = std::map<vek::wstring_t, UrlEntry>;

    void RemoveExpired();
    ProxyRecord* FindRecord(const ProxySettings& proxy);
    void StoreCredentials(ProxyRecord& record, const ProxyCredentials& credentials);

    /// Copies the record's credentials into `proxy`, or forgets them when their time is over.
    bool LendCredentials(ProxyRecord& record, ProxySettings& proxy, const char* operation);

    const vek::objptr_t<vek::ITracer> m_tracer;
    const CredentialVault m_vault;
    const Clock m_now;
    Lifetimes m_lifetimes;
    std::map<ProxyKey, ProxyRecord> m_proxies;
    UrlMap m_urls;
    std::multimap<TimePoint, UrlMap::iterator> m_expiries;
};

}  // namespace wirehub::proxy
