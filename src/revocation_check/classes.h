/*
 * Declares the lookup from a class id to its object factory.
 */
#pragma once

#include <vek/module.h>

namespace wirehub::revocation {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

}  // namespace wirehub::revocation
