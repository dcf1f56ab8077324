/*
 * Puts a cache in front of a resolver, for either direction of lookup. LookUp asks the cache, and
 * on kNotMatched it owes the cache an outcome, so it calls the wrapped resolver and reports
 * success or failure back. Attach has to run after construction: it subscribes the cache to the
 * resolver's events and copies the resolver's timeout, which LookUp then puts into its cache
 * queries. The setters change that copy and pass the new value on.
 */
#pragma once

#include <vek/implements.h>

#include <atomic>

#include "dns/directions.h"
#include "vek/error/guard.h"
#include "vek/object/services.h"

namespace wirehub::dns {

/// Asks the cache first, and the wrapped resolver only on a miss. While it lives, the resolver's late answers reach the
/// cache.
template <class Direction>
class CachingResolver final : public vek::Implements<typename Direction::template Front<CachingResolver<Direction>>,
                                                     IResolverSettingsSetter, IResolverSettings> {
public:
    CachingResolver(vek::IServiceLocator* locator, IResolverEvents* cache, typename Direction::Resolver* resolver)
        : m_services(locator), m_cache(cache), m_resolver(resolver) {}

    ~CachingResolver() override {
        // Has to be the pointer that Attach subscribed, since ResolverEventsHub finds its
        // subscribers by comparing pointers.
        if (m_subscription)
            m_subscription->Unsubscribe(m_cache.get());
    }

    vek::result_t Attach() {
        const auto subscription = vek::TryQueryInterface<IResolverEventsSubscription>(m_resolver.get());
        // A resolver without events is still wrapped; m_subscription then stays null and the
        // destructor has nothing to undo. Only GetSettings decides the result, so a resolver
        // without IResolverSettings makes Attach fail.
        if (subscription && vek::Succeeded(subscription->Subscribe(m_cache.get())))
            m_subscription = subscription;
        ResolverSettings settings;
        return GetSettings(&settings);
    }

    vek::result_t LookUp(const typename Direction::Name& name, const typename Direction::Options* options,
                         typename Direction::Results& results) {
        DnsCacheQuery query = Direction::QueryOf(options);
        query.timeout = m_timeoutMs;
        vek::result_t result = (*m_cache.*Direction::kAskCache)(name, query, results);
        if (result != vek::kNotMatched)
            return result;

        // The guard turns an exception into a result, so that a failure is still reported. Without
        // a report the name would stay in progress, and other askers would wait until the
        // temporary entry expires.
        result =
            vek::Guard(m_services.Tracer(), [&] { return (*m_resolver.*Direction::kLookUp)(name, options, results); });
        if (vek::Failed(result)) {
            (*m_cache.*Direction::kReportFailure)(name, query);
            // This caller gets the resolver's own code, such as kOperationTimeout, while later
            // askers get kNotFound from the remembered failure.
            return result;
        }
        (*m_cache.*Direction::kReportSuccess)(name, query, results);
        // Any success code of the wrapped resolver becomes kOk, as on a cache hit.
        return vek::kOk;
    }

    vek::result_t SetSettings(const std::uint32_t* timeoutMs) override {
        return timeoutMs ? SetTimeout<IResolverSettingsSetter>(*timeoutMs, timeoutMs) : vek::kInvalidArgument;
    }

    vek::result_t SetSettings(const ResolverSettings* settings) override {
        return settings ? SetTimeout<IResolverSettings>(settings->timeoutMs, settings) : vek::kInvalidArgument;
    }

    vek::result_t GetSettings(ResolverSettings* settings) override {
        if (!settings)
            return vek::kInvalidArgument;
        const auto wrapped = vek::TryQueryInterface<IResolverSettings>(m_resolver.get());
        const vek::result_t result = wrapped ? wrapped->GetSettings(settings) : vek::kInterfaceNotSupported;
        if (vek::Succeeded(result))
            m_timeoutMs = settings->timeoutMs;
        return result;
    }

private:
    // Setter picks the interface, and with it the overload, through which the caller's own pointer
    // is handed on.
    template <class Setter>
    vek::result_t SetTimeout(std::uint32_t timeoutMs, const auto* settings) {
        m_timeoutMs = timeoutMs;
        const auto wrapped = vek::TryQueryInterface<Setter>(m_resolver.get());
        return wrapped ? wrapped->SetSettings(settings) : vek::kInterfaceNotSupported;
    }

    const vek::ServiceLocatorHolder m_services;
    const vek::objptr_t<IResolverEvents> m_cache;
    const vek::objptr_t<typename Direction::Resolver> m_resolver;
    vek::objptr_t<IResolverEventsSubscription> m_subscription;
    std::atomic<std::uint32_t> m_timeoutMs = 0;
};

using CachingForwardResolver = CachingResolver<Forward>;
using CachingReverseLookuper = CachingResolver<Reverse>;

}  // namespace wirehub::dns
