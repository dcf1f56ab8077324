/*
 * Declares the object that plays both sides of the cache: as IDnsCache it wraps resolvers, and as
 * IResolverEvents it answers and records for them. The public methods pick a table and pass it to
 * the private templates, which hold the logic once for both directions.
 */
#pragma once

#include <vek/implements.h>

#include "dns/cache_table.h"
#include "vek/object/services.h"

namespace wirehub::dns {

/// Two tables and their settings. It resolves nothing itself, and never holds two of its three locks at once.
class DnsCache final : public vek::Implements<IDnsCache, IDnsCacheSettingsSetter, IDnsCacheSettings, IResolverEvents> {
public:
    explicit DnsCache(vek::IServiceLocator* locator) : m_services(locator) {}

    vek::result_t CreateCachingForwardResolver(IForwardResolver* resolver, IForwardResolver** out) override;
    vek::result_t CreateCachingReverseLookuper(IReverseLookuper* lookuper, IReverseLookuper** out) override;
    vek::result_t Clear() override;

    vek::result_t SetSettings(const DnsCacheSettings* settings) override;
    vek::result_t GetSettings(DnsCacheSettings* settings) override;

    // These two may block while another asker's lookup is in progress. The four after them only
    // record an outcome.
    vek::result_t OnForwardResolution(const vek::wstring_t& host, const DnsCacheQuery& query,
                                      AddressTexts& addresses) override;
    vek::result_t OnReverseLookup(const vek::string_t& address, const DnsCacheQuery& query, HostNames& names) override;
    vek::result_t OnForwardResolutionFailed(const vek::wstring_t& host, const DnsCacheQuery& query) override;
    vek::result_t OnReverseLookupFailed(const vek::string_t& address, const DnsCacheQuery& query) override;
    vek::result_t OnForwardResolutionSucceeded(const vek::wstring_t& host, const DnsCacheQuery& query,
                                               const AddressTexts& addresses) override;
    vek::result_t OnReverseLookupSucceeded(const vek::string_t& address, const DnsCacheQuery& query,
                                           const HostNames& names) override;

private:
    // The private templates are defined in the .cpp file, so they can be used only there.
    template <class Caching, class Resolver>
    vek::result_t Wrap(Resolver* resolver, Resolver** out);

    template <class Direction>
    vek::result_t InternalResolve(CacheTable<Direction>& table, const typename Direction::Name& name,
                                  const DnsCacheQuery& query, typename Direction::Results& results);

    // `results` is null for a failure.
    template <class Direction>
    vek::result_t Record(CacheTable<Direction>& table, const typename Direction::Name& name, const DnsCacheQuery& query,
                         const typename Direction::Results* results);

    DnsCacheSettings Settings();

    // Gives the locator that Wrap passes on and the tracer.
    const vek::ServiceLocatorHolder m_services;
    CacheTable<Forward> m_forward;
    CacheTable<Reverse> m_reverse;
    // Guards m_settings only; the tables have locks of their own. Read m_settings through
    // Settings(), which locks and copies.
    std::mutex m_settingsMutex;
    DnsCacheSettings m_settings;
};

}  // namespace wirehub::dns
