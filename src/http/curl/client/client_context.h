#pragma once

#include <wirehub/proxy_provider.h>
#include <wirehub/trusted_time.h>

#include "http/common/recent_answers.h"
#include "http/curl/client/factory_settings_holder.h"
#include "http/curl/request/proxy_auth_history.h"
#include "tls/decoded_ssl_sessions.h"
#include "vek/object/services.h"
#include "vek/sync/copy_on_write_list.h"
#include "vek/sync/locked_string_set.h"

namespace wirehub::http_client {

class HttpProcessorFacade;
class ThreadPoolFacade;

/// What a factory gives a client for good.
struct ClientServices {
    vek::objptr_t<vek::IObject> factory;  ///< Owns the two facades.
    HttpProcessorFacade& curl;
    ThreadPoolFacade& threadPool;

    /// Only for the clients of the oldest factory, which have no provider.
    std::shared_ptr<FactorySettingsHolder> proxyRecord;
    vek::objptr_t<IProxySettingsProvider> proxyProvider;
    vek::objptr_t<ITrustedTimeProvider> trustedTime;

    bool reportErrors = false;
    bool sendStatistics = false;
    bool reportVlxVerdicts = false;
};

/// What the requests of one client share; safe from any thread. A request uses it only while it is in `liveRequests`,
/// and the client waits for those before it goes. So no request ever holds the last reference to a facade, whose
/// destruction would wait for the very thread that it ran on.
struct ClientContext : ClientServices {
    const vek::ServiceLocatorHolder host;
    IHttpClient* const client;

    vek::CopyOnWriteList<IHttpRequestController> liveRequests{host.Allocator()};
    ProxyAuthHistory proxyAuthHistory;
    tls::DecodedSslSessions decodedSslSessions;

    /// The hosts whose last request succeeded only through the fallback to libcurl's own resolver.
    vek::LockedStringSet systemResolverHosts;
    http::RecentAnswers systemAnswers;
};

}  // namespace wirehub::http_client
