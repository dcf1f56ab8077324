#include "http/service/class_table.h"

#include "http/service/http_quality_stat_sender.h"
#include "vek/object/factory.h"

namespace wirehub::http_client {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    static constexpr vek::FactoryEntry kClasses[] = {
        {kHttpQualityStatSenderClassId, vek::ObjectFactory<HttpQualityStatSender>::Get},
    };
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::http_client
