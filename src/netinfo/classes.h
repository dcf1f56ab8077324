#pragma once

#include <vek/module.h>

namespace wirehub::netinfo {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

// The creators of vekCreateObject. They throw when a service is missing.

vek::objptr_t<vek::IObject> CreateWiFiBeaconParser(const vek::CreationRecord& record);
vek::objptr_t<vek::IObject> CreateNetworkInfoProvider(const vek::CreationRecord& record);
vek::objptr_t<vek::IObject> CreateNetworkConfigurationChangedEvents(const vek::CreationRecord& record);
vek::objptr_t<vek::IObject> CreateNetworkCategoryEventsDispatcher(const vek::CreationRecord& record);
vek::objptr_t<vek::IObject> CreateWlanEventsDispatcher(const vek::CreationRecord& record);
vek::objptr_t<vek::IObject> CreateWlanInfoProviderProxy(const vek::CreationRecord& record);

}  // namespace wirehub::netinfo
