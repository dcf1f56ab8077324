#pragma once

#include <vek/allocator.h>
#include <vek/service_locator.h>
#include <vek/tracer.h>

#include "vek/error/exception.h"

namespace vek {
namespace objclient {

/// Looks up a service that must be there. Never returns null: throws GetInterfaceException.
template <class I>
objptr_t<I> GetInterface(IServiceLocator* locator, std::uint32_t serviceKey = 0,
                         SourceLocation where = SourceLocation::current()) {
    objptr_t<I> service;
    const result_t result = vek::GetInterface(locator, service, serviceKey);
    if (!service)
        throw GetInterfaceException(I::IID, serviceKey, Failed(result) ? result : kInterfaceNotSupported, where);
    return service;
}

}  // namespace objclient

/// The interface `I` of `object`, or null for a null object. Throws BadQueryInterfaceException when it is not offered.
template <class I, class T>
objptr_t<I> query_interface_cast(T* object, SourceLocation where = SourceLocation::current()) {
    objptr_t<I> found = TryQueryInterface<I>(object);
    if (object && !found)
        throw BadQueryInterfaceException(I::IID, where);
    return found;
}

/// What nearly every object keeps of its host. Construction throws when the allocator or the tracer is missing.
class ServiceLocatorHolder {
public:
    explicit ServiceLocatorHolder(IServiceLocator* locator)
        : m_allocator(objclient::GetInterface<IAllocator>(locator).get()),
          m_tracer(objclient::GetInterface<ITracer>(locator)),
          m_locator(locator) {}

    const AllocatorRef& Allocator() const noexcept { return m_allocator; }
    ITracer* Tracer() const noexcept { return m_tracer.get(); }
    IServiceLocator* Locator() const noexcept { return m_locator.get(); }

private:
    AllocatorRef m_allocator;
    objptr_t<ITracer> m_tracer;
    objptr_t<IServiceLocator> m_locator;
};

}  // namespace vek
