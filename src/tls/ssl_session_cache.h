#pragma once

#include <vek/module.h>
#include <vek/tracer.h>
#include <wirehub/ssl_session_cache.h>

namespace wirehub::tls {

/// A cache with the default limits, for a client that shares its sessions with no other.
vek::objptr_t<ISslSessionCache> CreateLocalSslSessionCache(vek::ITracer* tracer);

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out);

}  // namespace wirehub::tls
