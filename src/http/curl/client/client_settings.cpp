#include "http/curl/client/client_settings.h"

#include "features/http_features.h"
#include "vek/object/services.h"

namespace wirehub::http_client {

CustomDnsServices::CustomDnsServices(vek::IServiceLocator* locator, vek::ITracer* tracer, IHostResolver2* client)
    : dnsClient(client) {
    if (!client || !features::IsFeatureEnabled(locator, tracer, features::kUseAsyncDnsClientForCurlHttpClient))
        return;
    asyncDnsClient = vek::TryQueryInterface<IAsyncDnsClient>(client);
    if (asyncDnsClient)
        asyncResolver = vek::query_interface_cast<IAsyncSystemResolver>(client);
}

}  // namespace wirehub::http_client
