#include "netinfo/classes.h"

#include "netinfo/configuration_changed_events.h"
#include "netinfo/event_dispatchers.h"
#include "netinfo/network_info_provider.h"
#include "netinfo/wlan/beacon_parser.h"
#include "netinfo/wlan/wlan_info_provider_proxy.h"
#include "vek/object/factory.h"

namespace wirehub::netinfo {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    static constexpr vek::FactoryEntry kFactories[] = {
        {kWlanInfoProviderClassId, vek::ObjectFactory<WlanInfoProvider>::Get},
        {kRemoteWlanInfoProviderClassId, vek::ObjectFactory<WlanInfoProvider>::Get},
    };
    return vek::FindObjectFactory(kFactories, locator, classId, out);
}

vek::objptr_t<vek::IObject> CreateWiFiBeaconParser(const vek::CreationRecord& record) {
    return vek::MakeObject<WiFiBeaconParser>(
        record.context
            ? vek::query_interface_cast<vek::ITracer>(record.context->GetInterface(vek::ITracer::IID, 0).get())
            : vek::objclient::GetInterface<vek::ITracer>(record.locator));
}

vek::objptr_t<vek::IObject> CreateNetworkInfoProvider(const vek::CreationRecord& record) {
    return vek::MakeObject<NetworkInfoProvider>(record.locator)->AsObject();
}

vek::objptr_t<vek::IObject> CreateNetworkConfigurationChangedEvents(const vek::CreationRecord& record) {
    return vek::MakeObject<NetworkConfigurationChangedEvents>(record.locator)->AsObject();
}

vek::objptr_t<vek::IObject> CreateNetworkCategoryEventsDispatcher(const vek::CreationRecord& record) {
    return vek::MakeObject<NetworkCategoryEventsSubscriptionDispatcherWrapper>(record.locator)->AsObject();
}

vek::objptr_t<vek::IObject> CreateWlanEventsDispatcher(const vek::CreationRecord& record) {
    return vek::MakeObject<WlanEventsSubscriptionDispatcherWrapper>(record.locator)->AsObject();
}

vek::objptr_t<vek::IObject> CreateWlanInfoProviderProxy(const vek::CreationRecord& record) {
    return vek::MakeObject<WlanInfoProviderProxy>(record.locator)->AsObject();
}

}  // namespace wirehub::netinfo
