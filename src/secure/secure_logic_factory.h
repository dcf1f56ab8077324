#pragma once

#include <vek/module.h>

namespace wirehub::secure {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

}  // namespace wirehub::secure
