#pragma once

#include <vek/module.h>

namespace wirehub::http_client {

/// The factories of the HTTP client service.
vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

}  // namespace wirehub::http_client
