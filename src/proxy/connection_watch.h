#pragma once

#include <vek/service_locator.h>
#include <vek/tracer.h>
#include <wirehub/network_info.h>
#include <wirehub/proxy_provider.h>

#include "proxy/subscription_guard.h"

namespace wirehub::proxy {

/// Invalidates its owner's cache whenever the connectivity changes, in a host that has such events.
/// The owner is not called any more once the watch has gone.
class ConnectionWatch {
public:
    ConnectionWatch(vek::IServiceLocator* locator, vek::ITracer* tracer, IProxySettingsCacheControl& owner);
    ~ConnectionWatch();

private:
    class ConnectionEventsSink;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<ConnectionEventsSink> m_sink;
    SubscriptionGuard<INetworkConnectionEventsSubscription, INetworkConnectionEvents> m_subscription;
};

}  // namespace wirehub::proxy
