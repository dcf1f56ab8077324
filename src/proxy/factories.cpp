#include "proxy/factories.h"

#include "proxy/async_provider.h"
#include "proxy/detector.h"
#include "proxy/legacy_adapter.h"
#include "proxy/provider.h"
#include "vek/object/factory.h"

namespace wirehub::proxy_settings_provider {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    static constexpr vek::FactoryEntry kClasses[] = {
        {kProxyDetectorClassId, vek::ObjectFactory<proxy::ProxyDetector>::Get},
        {kProxySettingsProviderClassId, vek::ObjectFactory<proxy::ProxySettingsProvider>::Get},
        {kPsProviderAdapterClassId, vek::ObjectFactory<proxy::PsProviderAdapter>::Get},
        {kPplxProxySettingsProviderClassId, vek::ObjectFactory<proxy::PplxProxySettingsProvider>::Get},
    };
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::proxy_settings_provider
