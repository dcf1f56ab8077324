/*
 * Maps the class ids of this module to the factories that make their objects. Three classes use
 * the stock factory template; the caching resolver has a factory of its own, because making one
 * takes two steps through the host: create a plain resolver, then let the registered IDnsCache
 * wrap it.
 */
#include "dns/classes.h"

#include "dns/dns_cache.h"
#include "dns/system_resolver.h"
#include "vek/error/check.h"
#include "vek/object/factory.h"

namespace wirehub::dns {
namespace {

/// Makes a new resolver through the host, and wraps it with the cache that the host has registered.
class CachingResolverFactory final : public vek::UncountedObject<vek::IObjectFactory, 0> {
public:
    static vek::result_t Get(vek::IServiceLocator*, vek::IObjectFactory** out) noexcept {
        // One stateless factory serves all calls. It is initialised at compile time, so concurrent
        // first calls cannot race to build it.
        static constinit CachingResolverFactory factory;
        *out = &factory;
        return vek::kOk;
    }

    // The requested interface selects the direction, as both kinds of caching resolver share one
    // class id. Other interfaces are refused before anything is created.
    vek::result_t CreateInstance(vek::IServiceLocator* locator, vek::iid_t iid, void** out) override {
        if (iid == IForwardResolver::IID)
            return Create(locator, kForwardResolverClassId, &IDnsCache::CreateCachingForwardResolver, out);
        if (iid == IReverseLookuper::IID)
            return Create(locator, kReverseLookuperClassId, &IDnsCache::CreateCachingReverseLookuper, out);
        return vek::kInterfaceNotSupported;
    }

private:
    // Resolver is deduced from `wrap`, which ties the interface to the right cache method. The
    // compiler does not check `classId` against it, so that pairing has to be kept right in
    // CreateInstance.
    template <class Resolver>
    static vek::result_t Create(vek::IServiceLocator* locator, vek::clsid_t classId,
                                vek::result_t (IDnsCache::*wrap)(Resolver*, Resolver**), void** out) {
        return vek::Guard(locator, [&] {
            vek::objptr_t<vek::IObjectFactory> factory;
            VEK_CHECK_RESULT(vek::objclient::GetInterface<vek::IObjectFactoryProvider>(locator)->GetObjectFactory(
                classId, factory.put()));
            vek::objptr_t<Resolver> resolver;
            VEK_CHECK_RESULT(ReceiveInterface(
                resolver, [&](void** made) { return factory->CreateInstance(locator, Resolver::IID, made); }));

            // Both objects sit in smart pointers until the end, so a failed step releases what was
            // made; `*out` is written only after the wrapping has succeeded.
            vek::objptr_t<Resolver> caching;
            VEK_CHECK_RESULT((*vek::objclient::GetInterface<IDnsCache>(locator).*wrap)(resolver.get(), caching.put()));
            *out = caching.detach();
        });
    }
};

constexpr vek::FactoryEntry kClasses[] = {
    {kForwardResolverClassId, vek::ObjectFactory<ForwardResolver>::Get},
    {kReverseLookuperClassId, vek::ObjectFactory<ReverseLookuper>::Get},
    {kDnsCacheClassId, vek::ObjectFactory<DnsCache>::Get},
    {kCachingResolverClassId, CachingResolverFactory::Get},
};

}  // namespace

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::dns
