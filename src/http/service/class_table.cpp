#include "http/service/class_table.h"

#include "http/curl/factories/basic_factory.h"
#include "http/curl/factories/updater_factory.h"
#include "http/service/deprecated_factory_selector.h"
#include "http/service/engine/http_client_factory_ppl.h"
#include "http/service/http_factory_selector.h"
#include "http/service/http_quality_stat_sender.h"
#include "vek/object/factory.h"

namespace wirehub::http_client {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    static constexpr vek::FactoryEntry kClasses[] = {
        {kHttpClientFactoryClassId, vek::ObjectFactory<HttpClientFactoryImpl>::Get},
        {kAdvancedHttpClientFactoryClassId, vek::ObjectFactory<AdvancedHttpClientFactoryImpl>::Get},
        {kAdvancedHttpClientFactoryForUpdaterClassId, vek::ObjectFactory<AdvancedHttpClientFactoryForUpdaterImpl>::Get},
        {kHttpQualityStatSenderClassId, vek::ObjectFactory<HttpQualityStatSender>::Get},
        {kHttpClientFactoryPplClassId, vek::ObjectFactory<HttpClientFactoryPplImpl>::Get},
        {kHttpFactorySelectorClassId, vek::ObjectFactory<HttpFactorySelector>::Get},
        {kHttpFactorySelectorForDeprecatedFactoryClassId,
         vek::ObjectFactory<HttpFactorySelectorForDeprecatedFactory>::Get},
    };
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::http_client
