#include "host/revocation_services.h"

#include <wirehub/revocation.h>
#include <wirehub/revocation_cache.h>
#include <wirehub/ssl_session_cache.h>

namespace wirehub::host {
namespace {

/// A host only passes this interface on, and needs none of its operations.
struct IEngineRevocationChecker : vek::Interface<kEngineRevocationCheckerIid> {};

template <class I>
void Offer(Host& host, vek::clsid_t classId) {
    host.Locator()->Register<I>(host.Create<I>(classId));
}

}  // namespace

void RegisterRevocationServices(Host& host) {
    // The curl-based client makes no request without one.
    if (!vek::TryGetInterface<ISslSessionCache>(host.Locator()))
        Offer<ISslSessionCache>(host, kSslSessionCacheClassId);
    Offer<ICertRevokeCache>(host, kCertRevokeCacheClassId);
    Offer<IEngineRevocationChecker>(host, kAsyncCertRevokeFacadeClassId);
    Offer<ICertificatesRevocationChecker2>(host, kCertRevokeFacadeClassId);
}

}  // namespace wirehub::host
