#pragma once

#include <vek/object.h>

namespace vek {

/// The host's directory of services, handed over with every creation. Called from any thread.
struct IServiceLocator : IObject {
    using Extends = IObject;

    /// `serviceKey` is 0, or a class id that selects one implementation. A failure means that there is no such service.
    virtual result_t GetInterface(iid_t iid, std::uint32_t serviceKey, void** out) = 0;
};

/// Looks up a service that may be missing. On a failure `out` is null.
template <class I>
result_t GetInterface(IServiceLocator* locator, objptr_t<I>& out, std::uint32_t serviceKey = 0) {
    return ReceiveInterface(out, [&](void** service) {
        return locator ? locator->GetInterface(I::IID, serviceKey, service) : kInvalidArgument;
    });
}

/// The service `I`, or null, for callers that do not care why it is missing.
template <class I>
objptr_t<I> TryGetInterface(IServiceLocator* locator, std::uint32_t serviceKey = 0) {
    objptr_t<I> service;
    GetInterface(locator, service, serviceKey);
    return service;
}

}  // namespace vek
