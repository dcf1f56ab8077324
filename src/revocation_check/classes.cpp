/*
 * Finds the object factory for a class id among the facades, their selector and the cache.
 */
#include "revocation_check/classes.h"

#include "revocation/cache/cert_revoke_cache.h"
#include "revocation_check/curl/cert_revoke_facade.h"
#include "revocation_check/engine/async_cert_revoke_facade.h"
#include "revocation_check/facade_selector.h"
#include "vek/object/factory.h"

namespace wirehub::revocation {

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    // An id is looked up in this table alone, so a new class needs an entry here. The table is
    // constexpr and static, so calls share it without any set-up at run time.
    static constexpr vek::FactoryEntry kClasses[] = {
        {kAsyncCertRevokeFacadeClassId, vek::ObjectFactory<AsyncCertRevokeFacade>::Get},
        {kCertRevokeFacadeClassId, vek::ObjectFactory<CertRevokeFacade>::Get},
        {kCertRevokeFacadeSelectorClassId, vek::ObjectFactory<CertRevokeFacadeSelector>::Get},
        {kCertRevokeCacheClassId, vek::ObjectFactory<CertRevokeCacheInKeyValueStorage>::Get},
    };
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::revocation
