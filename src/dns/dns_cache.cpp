/*
 * Answers caching resolvers from two tables and records what their lookups found. A question goes
 * through InternalResolve, which claims the name for the asker or waits for whoever is already
 * looking it up. The outcome comes back through Record, either from the asker or, for an answer
 * that came too late for its caller, from the resolver's events. Both paths take a fresh copy of
 * the settings, so new lifetimes apply from the next call on.
 */
#include "dns/dns_cache.h"

#include "dns/caching_resolver.h"
#include "vek/object/factory.h"
#include "vek/trace/trace.h"

namespace wirehub::dns {
namespace {

using vek::result_t;
using vek::datetime::TimeSpan;

constexpr const char* kTag = "dnscache\t";
// Stands in for lifetimes that are set to zero.
constexpr DnsCacheSettings kDefaults;

// Zero means "not set" and not "expire at once".
TimeSpan OrDefault(TimeSpan ttl, TimeSpan defaultTtl) noexcept {
    return ttl != TimeSpan::zero() ? ttl : defaultTtl;
}

/// How the cache answered an asker, as the trace tells it.
struct LookupOutcome {
    result_t result;

    // Written for both traces in InternalResolve: kLocked is the first answer of a name in
    // progress, and a second line tells how the wait ended.
    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, LookupOutcome outcome) {
        switch (outcome.result) {
        case vek::kNotMatched:
            return stream << "not found in cache - query resolver";
        case vek::kNotFound:
            return stream << "found in cache - wasn`t resolved";
        case vek::kLocked:
            return stream << "found in cache - query is in progress - waiting";
        case vek::kOk:
            return stream << "found in cache";
        default:
            return stream << "unspecified result " << static_cast<std::int32_t>(outcome.result);
        }
    }
};

}  // namespace

// Attach runs before the object is handed out, so a caller never gets a resolver that failed to
// read its settings. On failure `*out` is left untouched and the smart pointer drops the object,
// whose destructor ends a subscription already made. The caching resolver holds a reference to
// this cache.
template <class Caching, class Resolver>
result_t DnsCache::Wrap(Resolver* resolver, Resolver** out) {
    if (!resolver || !out)
        return vek::kInvalidArgument;
    vek::objptr_t<Caching> caching;
    result_t result = vek::Object<Caching>::Create(m_services.Locator(), caching, this, resolver);
    if (vek::Succeeded(result))
        result = caching->Attach();
    if (vek::Succeeded(result))
        *out = caching.detach();
    return result;
}

// kNotMatched obliges the caller to look the name up and report the outcome. That can also come
// from the wait, when the other asker's answer was cut to a smaller limit, so the final result has
// to be checked and not just the first one.
template <class Direction>
result_t DnsCache::InternalResolve(CacheTable<Direction>& table, const typename Direction::Name& name,
                                   const DnsCacheQuery& query, typename Direction::Results& results) {
    vek::ITracer* tracer = m_services.Tracer();
    return vek::Guard(tracer, [&] {
        VEK_TRACE_INFO(tracer) << kTag << Direction::kDescription << name;
        const DnsCacheSettings settings = Settings();
        // The outcome is not known yet, so the longer lifetime bounds the claim. With 60 s for
        // success and 10 s for failure it is 60 s; with both zero it is the default for success.
        const TimeSpan temporaryTtl =
            OrDefault(std::max(settings.successTtl, settings.failureTtl), kDefaults.successTtl);
        VEK_TRACE_INFO(tracer) << kTag << "InternalResolve FindEntryOrInsertTemporary with temporary TTL="
                               << temporaryTtl.count();

        result_t result = table.FindEntryOrInsertTemporary(name, query, temporaryTtl, results);
        VEK_TRACE_INFO(tracer) << kTag << LookupOutcome{result};
        if (result == vek::kLocked) {
            result = table.WaitForEntry(name, query, temporaryTtl, results);
            VEK_TRACE_INFO(tracer) << kTag << LookupOutcome{result};
        }
        return result;
    });
}

template <class Direction>
result_t DnsCache::Record(CacheTable<Direction>& table, const typename Direction::Name& name,
                          const DnsCacheQuery& query, const typename Direction::Results* results) {
    return vek::Guard(m_services.Tracer(), [&] {
        // A pointer to member, so that the same field is read from the settings and from the
        // defaults. A success lifetime of zero thus falls back to the default for success and
        // never to the one for failure.
        const auto ttl = results ? &DnsCacheSettings::successTtl : &DnsCacheSettings::failureTtl;
        table.Record(name, query, results, OrDefault(Settings().*ttl, kDefaults.*ttl));
        VEK_TRACE_INFO(m_services.Tracer())
            << kTag << (results ? "succeeded " : "failed ") << Direction::kDescription << name;
    });
}

result_t DnsCache::CreateCachingForwardResolver(IForwardResolver* resolver, IForwardResolver** out) {
    return Wrap<CachingForwardResolver>(resolver, out);
}

result_t DnsCache::CreateCachingReverseLookuper(IReverseLookuper* lookuper, IReverseLookuper** out) {
    return Wrap<CachingReverseLookuper>(lookuper, out);
}

// Each table is cleared under its own lock, one after the other, so an asker may see one empty and
// the other still full.
result_t DnsCache::Clear() {
    m_forward.Clear();
    m_reverse.Clear();
    return vek::kOk;
}

result_t DnsCache::SetSettings(const DnsCacheSettings* settings) {
    if (!settings)
        return vek::kInvalidArgument;
    {
        // The block ends the lock before SetLimit takes a table's lock.
        const std::lock_guard lock(m_settingsMutex);
        m_settings = *settings;
    }
    m_forward.SetLimit(settings->maxForwardEntries);
    m_reverse.SetLimit(settings->maxReverseEntries);
    return vek::kOk;
}

result_t DnsCache::GetSettings(DnsCacheSettings* settings) {
    if (!settings)
        return vek::kInvalidArgument;
    *settings = Settings();
    return vek::kOk;
}

// Returns a copy, so that callers use the values without holding the lock.
DnsCacheSettings DnsCache::Settings() {
    const std::lock_guard lock(m_settingsMutex);
    return m_settings;
}

result_t DnsCache::OnForwardResolution(const vek::wstring_t& host, const DnsCacheQuery& query,
                                       AddressTexts& addresses) {
    return InternalResolve(m_forward, host, query, addresses);
}

result_t DnsCache::OnReverseLookup(const vek::string_t& address, const DnsCacheQuery& query, HostNames& names) {
    return InternalResolve(m_reverse, address, query, names);
}

result_t DnsCache::OnForwardResolutionFailed(const vek::wstring_t& host, const DnsCacheQuery& query) {
    // Null marks a failure. An empty list passed by pointer is a success without results, and
    // lives as long as other successes.
    return Record(m_forward, host, query, nullptr);
}

result_t DnsCache::OnReverseLookupFailed(const vek::string_t& address, const DnsCacheQuery& query) {
    return Record(m_reverse, address, query, nullptr);
}

result_t DnsCache::OnForwardResolutionSucceeded(const vek::wstring_t& host, const DnsCacheQuery& query,
                                                const AddressTexts& addresses) {
    return Record(m_forward, host, query, &addresses);
}

result_t DnsCache::OnReverseLookupSucceeded(const vek::string_t& address, const DnsCacheQuery& query,
                                            const HostNames& names) {
    return Record(m_reverse, address, query, &names);
}

}  // namespace wirehub::dns
