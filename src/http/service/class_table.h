#pragma once

#include <vek/module.h>

#include "vek/error/check.h"

namespace wirehub::http_client {

/// The factories of the HTTP client service.
vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

/// Makes an object of one of those classes, as a host would. Throws.
template <class I>
vek::objptr_t<I> CreateInstance(vek::IServiceLocator* locator, vek::clsid_t classId) {
    vek::objptr_t<vek::IObjectFactory> factory;
    VEK_CHECK_RESULT(GetObjectFactory(locator, classId, factory.put()));
    vek::objptr_t<I> object;
    VEK_CHECK_RESULT(
        vek::ReceiveInterface(object, [&](void** out) { return factory->CreateInstance(locator, I::IID, out); }));
    return object;
}

}  // namespace wirehub::http_client
