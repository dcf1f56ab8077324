#pragma once

#include <vek/module.h>

namespace wirehub::proxy_settings_provider {

/// The factories of the detector, the provider, its task-based face and its older face.
vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

}  // namespace wirehub::proxy_settings_provider
