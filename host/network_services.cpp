/*
 * Makes the module's network and Wi-Fi objects and registers them in the host's locator. Both
 * functions register the events object before they make the provider, which is created with the
 * same locator and can find the events there.
 */
#include "host/network_services.h"

#include <wirehub/network_category.h>
#include <wirehub/network_info.h>
#include <wirehub/wlan_info.h>

#include "vek/object/services.h"

namespace wirehub::host {
namespace {

// Makes one object and registers it once under each interface, so every interface leads to the
// same state. With two interfaces, Create runs once and Register twice.
template <class... Interfaces>
void Offer(Host& host, vek::clsid_t classId) {
    const auto object = host.Create<vek::IObject>(classId);
    (host.Locator()->Register<Interfaces>(vek::query_interface_cast<Interfaces>(object.get())), ...);
}

}  // namespace

void RegisterNetworkInfo(Host& host) {
    Offer<INetworkCategoryEvents, INetworkCategoryEventsSubscription>(host, kNetworkCategoryEventsDispatcherClassId);
    Offer<INetworkConnectionEventsSubscription, INetworkInfoProvider, INetworkInfoProvider2, INetworkCategoryProvider>(
        host, kNetworkInfoProviderClassId);
}

void RegisterWlanInfo(Host& host) {
    Offer<IWlanEvents, IWlanEventsSubscription>(host, kWlanEventsDispatcherClassId);

    // This host has no second process, so one provider serves under both names.
    const auto provider = host.Create<IWlanInfoProviderEx>(kWlanInfoProviderClassId);
    // Both entries have the same interface, so the class ID is what tells them apart.
    host.Locator()->Register<IWlanInfoProviderEx>(provider, kWlanInfoProviderClassId);
    host.Locator()->Register<IWlanInfoProviderEx>(provider, kRemoteWlanInfoProviderClassId);
}

}  // namespace wirehub::host
