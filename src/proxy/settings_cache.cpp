/*
 * Remembers which proxies a target resolved to and which credentials worked for each proxy. m_urls
 * maps a target to pointers into m_proxies, whose records are shared between targets, and
 * m_expiries orders iterators into m_urls by the time they run out. std::map keeps these pointers
 * and iterators valid until their own element is erased, so the three containers must change
 * together. Lookups, additions and reports first remove expired entries, which takes along proxies
 * that no target lists any more. Cached credentials have a shorter life of their own and are
 * checked when they are lent.
 */
#include "proxy/settings_cache.h"

#include <algorithm>

#include "proxy/proxy_records.h"
#include "proxy/trace_tags.h"

namespace wirehub::proxy {

void ProxySettingsCache::ProxyRecord::ForgetCredentials() {
    // Wiping has to come before the assignment, which gives up the old strings.
    WipePlainCredentials(cachedCredentials);
    cachedCredentials = {};
    // 0 is the mark for "nothing cached" that HasCredentials tests.
    credentialsTimeout = 0;
}

ProxySettingsCache::ProxySettingsCache(vek::ITracer* tracer, CredentialVault vault, Clock now)
    : m_tracer(tracer), m_vault(std::move(vault)), m_now(std::move(now)) {}

bool ProxySettingsCache::FindProxy(const vek::wstring_t& key, bool& resolvedOk, ProxyList& proxies) {
    RemoveExpired();
    const auto entry = m_urls.find(key);
    if (entry == m_urls.end()) {
        VEK_TRACE_INFO(m_tracer) << kCacheTag << "FindProxy " << key << ": not found in urlCache";
        return false;
    }
    // Set on a hit only; after a miss the caller's value is untouched.
    resolvedOk = entry->second.resolvedOk;
    for (ProxyRecord* record : entry->second.proxyRefs) {
        ProxySettings& proxy = proxies.emplace_back(record->proxy);
        const bool hadCredentials = record->HasCredentials();
        // If the credentials have run out, the proxy keeps those that its record was added with.
        if (hadCredentials)
            LendCredentials(*record, proxy, "FindProxy");
        VEK_TRACE_INFO(m_tracer) << kCacheTag << "FindProxy: found " << proxy << " for '" << key << '\''
                                 << (hadCredentials ? " (creds from cache)" : "");
    }
    return true;
}

void ProxySettingsCache::FindProxyCredentials(ProxyList& proxies) {
    RemoveExpired();
    for (ProxySettings& proxy : proxies) {
        if (m_vault.HasUserName(proxy.credentials)) {
            VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "FindProxyCredentials: skip proxy auth search for " << proxy;
            // A proxy that already names a user keeps its own credentials, even when others are
            // cached for it.
            continue;
        }
        ProxyRecord* record = FindRecord(proxy);
        if (record && record->HasCredentials() && LendCredentials(*record, proxy, "FindProxyCredentials"))
            VEK_TRACE_INFO(m_tracer) << kCacheTag << "FindProxyCredentials: found cached creds for " << proxy;
    }
}

std::optional<ProxySettings> ProxySettingsCache::FindProxyCredentials(const ProxySettings& proxy) {
    VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "FindProxyCredentials for " << proxy;
    RemoveExpired();
    ProxyRecord* record = FindRecord(proxy);
    if (!record) {
        VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "Current proxy " << proxy << " was not found in cache";
        return {};
    }
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "FindProxyCredentials found " << record->cachedCredentials << "; used "
                             << record->used << "; credentialsTimeout " << record->credentialsTimeout;
    if (!record->HasCredentials())
        return {};
    // HasCredentials only says that something was stored. A report may have stored credentials
    // without a user name, and these are of no use to the caller.
    if (!m_vault.HasUserName(record->cachedCredentials)) {
        VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "Creds are empty for " << proxy;
        return {};
    }
    // Starts from the caller's proxy, so only the credentials differ in the result.
    ProxySettings found = proxy;
    if (!LendCredentials(*record, found, "FindProxyCredentials"))
        return {};
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "FindProxyCredentials: found cached creds for " << proxy;
    return found;
}

void ProxySettingsCache::AddProxy(const vek::wstring_t& key, bool resolvedOk, const ProxyList& proxies) {
    RemoveExpired();
    const std::uint32_t lifetime = resolvedOk ? m_lifetimes.cacheTimeout : m_lifetimes.failedCacheTimeout;
    // A known target keeps its order and its expiry. This matters when several callers resolve the
    // same target and each tries to store the answer.
    if (lifetime == 0 || m_urls.contains(key))
        return;
    try {
        const auto entry = m_urls.emplace(key, UrlEntry{resolvedOk}).first;
        for (const ProxySettings& proxy : proxies) {
            // An existing record stays as it is, cached credentials included; the new proxy's own
            // credentials are then not taken over.
            ProxyRecord& record = m_proxies.try_emplace({proxy.address, proxy.port}, ProxyRecord{proxy}).first->second;
            entry->second.proxyRefs.push_back(&record);
            // Counts the places that point to the record, one for each push_back: two targets that
            // list the same proxy give 2. RemoveExpired takes the same steps back.
            ++record.used;
            VEK_TRACE_INFO(m_tracer) << kCacheTag << "AddProxy for '" << key << "' "
                                     << (resolvedOk ? "(resolve ok)" : "(resolve fail)") << ": " << proxy;
        }
        VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "Add url " << key << " to url cache; Cache timeout "
                                  << lifetime / 1000 << " sec";
        // Comes last, when the entry is complete. Several targets may expire at the same moment,
        // hence a multimap. With the default 300'000 ms an entry lives for five minutes.
        m_expiries.emplace(m_now() + Milliseconds(lifetime), entry);
    } catch (...) {
        // Half an entry would be a wrong answer that never expires.
        Clear();
        throw;
    }
}

bool ProxySettingsCache::MoveRecentlyUsedProxyToTheHead(const vek::wstring_t& key, const ProxySettings& proxy) {
    RemoveExpired();
    // With caching of credentials turned off the whole report is refused, and the order stays as
    // it was too.
    if (m_lifetimes.credentialsTimeout == 0)
        return false;
    ProxyRecord* record = FindRecord(proxy);
    if (!record) {
        VEK_TRACE_WARNING(m_tracer) << kCacheTag << "UpdateProxyCredentials: proxy was not found in cache " << proxy;
        return false;
    }
    if (const auto entry = m_urls.find(key); entry != m_urls.end()) {
        auto& order = entry->second.proxyRefs;
        // Moves one proxy and keeps the order of the others: if C worked, A B C becomes C A B.
        if (const auto place = std::ranges::find(order, record); place != order.end())
            std::rotate(order.begin(), place, place + 1);
        else
            VEK_TRACE_WARNING(m_tracer) << kCacheTag << "MoveRecentlyUsedProxyToTheHead failed for target " << key
                                        << ": proxy: " << proxy;
    }
    // Reached even if the target has expired or does not list the proxy, since credentials belong
    // to the proxy and serve every target that uses it.
    StoreCredentials(*record, proxy.credentials);
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "UpdateProxyCredentials for " << key << ": " << proxy;
    return true;
}

bool ProxySettingsCache::MoveBadProxyToTheTail(const vek::wstring_t& key, const ProxySettings& proxy) {
    RemoveExpired();
    ProxyRecord* record = FindRecord(proxy);
    if (!record)
        return false;
    const auto entry = m_urls.find(key);
    // The proxy is known but the target has no order to change, which still counts as taken.
    if (entry == m_urls.end())
        return true;
    auto& order = entry->second.proxyRefs;
    const auto place = std::ranges::find(order, record);
    if (place == order.end()) {
        VEK_TRACE_WARNING(m_tracer) << kCacheTag << "MoveBadProxyToTheTail failed for target " << key
                                    << ": proxy: " << proxy;
        return false;
    }
    // If A is bad, A B C becomes B C A, so A is tried last but is not lost.
    std::rotate(place, place + 1, order.end());
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "MoveBadProxyToTheTail succeeded for '" << key << "' proxy " << proxy
                             << "; updated proxy list: " << GetProxyList(key);
    return true;
}

bool ProxySettingsCache::UpdateProxyCredentials(const ProxySettings& proxy) {
    RemoveExpired();
    if (m_lifetimes.credentialsTimeout == 0)
        return false;
    ProxyRecord* record = FindRecord(proxy);
    if (!record) {
        VEK_TRACE_DEBUG(m_tracer) << kCacheTag << "UpdateProxyCredentials: proxy was not found in cache " << proxy;
        return false;
    }
    StoreCredentials(*record, proxy.credentials);
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "UpdateProxyCredentials: " << proxy;
    return true;
}

bool ProxySettingsCache::DeleteProxyCredentials(const ProxySettings& proxy) {
    RemoveExpired();
    ProxyRecord* record = FindRecord(proxy);
    if (!record)
        return false;
    // Only credentials equal to the given ones are deleted. A late report about an old password
    // thus leaves a newer one in place. Both comparisons may be true, and then both copies go.
    const bool cached = m_vault.CredentialsEqual(proxy.credentials, record->cachedCredentials);
    const bool original = m_vault.CredentialsEqual(proxy.credentials, record->proxy.credentials);
    if (!cached && !original) {
        VEK_TRACE_INFO(m_tracer) << kCacheTag
                                 << "DeleteProxyCredentials: cached proxy settings differs from provided to delete ["
                                 << proxy << "] cached [" << record->proxy << "], [" << record->cachedCredentials
                                 << ']';
        return false;
    }
    if (cached)
        record->ForgetCredentials();
    if (original) {
        WipePlainCredentials(record->proxy.credentials);
        // The record is shared, so every target that lists this proxy loses these credentials.
        record->proxy.credentials = {};
    }
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "Deleted ProxyCredentials for " << proxy;
    return true;
}

void ProxySettingsCache::Clear() {
    VEK_TRACE_INFO(m_tracer) << kCacheTag << "ProxySettingsCache Clear";
    // Goes from the holders to the held: expiries refer to targets, and targets to proxy records.
    m_expiries.clear();
    m_urls.clear();
    m_proxies.clear();
}

// Gives the proxies with the credentials that they were added with, not the cached ones. It
// removes nothing, so it may also list a target that is due to expire.
ProxyList ProxySettingsCache::GetProxyList(const vek::wstring_t& key) const {
    ProxyList proxies;
    if (const auto entry = m_urls.find(key); entry != m_urls.end()) {
        for (const ProxyRecord* record : entry->second.proxyRefs)
            proxies.push_back(record->proxy);
    }
    return proxies;
}

void ProxySettingsCache::RemoveExpired() {
    const TimePoint now = m_now();
    // The earliest expiry comes first, so the loop can stop at the first one in the future. An
    // entry is already gone at the exact moment its lifetime ends.
    while (!m_expiries.empty() && m_expiries.begin()->first <= now) {
        const UrlMap::iterator entry = m_expiries.begin()->second;
        VEK_TRACE_INFO(m_tracer) << kCacheTag << "RemoveExpired for " << entry->first
                                 << "; proxyRefs: " << entry->second.proxyRefs.size();
        for (ProxyRecord* record : entry->second.proxyRefs) {
            // At 0 no target lists the proxy, and its cached credentials go with it. The address
            // can be moved out because the map finds the record by its own copy in the key.
            if (--record->used == 0)
                m_proxies.erase({std::move(record->proxy.address), record->proxy.port});
        }
        m_urls.erase(entry);
        m_expiries.erase(m_expiries.begin());
    }
}

// Compares address and port exactly and ignores type and credentials. The pointer is good until
// the record's last target expires or the cache is cleared, so do not keep it across
// RemoveExpired.
ProxySettingsCache::ProxyRecord* ProxySettingsCache::FindRecord(const ProxySettings& proxy) {
    const auto found = m_proxies.find({proxy.address, proxy.port});
    return found == m_proxies.end() ? nullptr : &found->second;
}

void ProxySettingsCache::StoreCredentials(ProxyRecord& record, const ProxyCredentials& credentials) {
    record.ForgetCredentials();
    record.cachedCredentials = credentials;
    record.credentialsTime = m_now();
    // Copied into the record, so a later SetLifetimes does not alter credentials already stored.
    // Callers rule out 0 first, as it would hide what was just stored.
    record.credentialsTimeout = m_lifetimes.credentialsTimeout;
}

bool ProxySettingsCache::LendCredentials(ProxyRecord& record, ProxySettings& proxy, const char* operation) {
    // Time runs from the moment of storing, and lending does not extend it. With 60'000 ms,
    // credentials are lent at 59'999 ms and forgotten at 60'000.
    if (m_now() - record.credentialsTime < Milliseconds(record.credentialsTimeout)) {
        proxy.credentials = record.cachedCredentials;
        return true;
    }
    VEK_TRACE_INFO(m_tracer) << kCacheTag << operation << ": Creds are timeouted for " << proxy;
    record.ForgetCredentials();
    return false;
}

}  // namespace wirehub::proxy
