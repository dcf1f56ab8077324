#pragma once

#include <vek/implements.h>
#include <wirehub/network_category.h>
#include <wirehub/wlan_info.h>

#include "netinfo/subscription_dispatcher.h"
#include "vek/object/services.h"
#include "vek/trace/trace.h"

namespace wirehub::netinfo {

/// The place in the host's locator where the producer of an event and its consumers meet.
template <class Events, class Subscription>
class DispatcherWrapper : public vek::Implements<Events, Subscription> {
public:
    vek::result_t Subscribe(Events* subscriber) override { return m_dispatcher.Subscribe(subscriber); }
    vek::result_t Unsubscribe(Events* subscriber) override { return m_dispatcher.Unsubscribe(subscriber); }

protected:
    DispatcherWrapper(vek::IServiceLocator* locator, const char* name)
        : m_name(name), m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)) {
        VEK_TRACE_DEBUG(m_tracer) << m_name << ' ' << this;
    }

    ~DispatcherWrapper() override { VEK_TRACE_DEBUG(m_tracer) << '~' << m_name << ' ' << this; }

    SubscriptionDispatcher<Events> m_dispatcher;

private:
    const char* const m_name;
    const vek::objptr_t<vek::ITracer> m_tracer;
};

class NetworkCategoryEventsSubscriptionDispatcherWrapper final
    : public DispatcherWrapper<INetworkCategoryEvents, INetworkCategoryEventsSubscription> {
public:
    explicit NetworkCategoryEventsSubscriptionDispatcherWrapper(vek::IServiceLocator* locator)
        : DispatcherWrapper(locator, "NetworkCategoryEventsSubscriptionDispatcherWrapper") {}

    vek::result_t OnNetworkCategoryChanged(const NetworkCategoryInfo& info) override {
        return m_dispatcher.Dispatch(&INetworkCategoryEvents::OnNetworkCategoryChanged, info);
    }
};

class WlanEventsSubscriptionDispatcherWrapper final : public DispatcherWrapper<IWlanEvents, IWlanEventsSubscription> {
public:
    explicit WlanEventsSubscriptionDispatcherWrapper(vek::IServiceLocator* locator)
        : DispatcherWrapper(locator, "WlanEventsSubscriptionDispatcherWrapper") {}

    vek::result_t OnWlanConnectionChanged(const WlanNetworkInfo& network) override {
        return m_dispatcher.Dispatch(&IWlanEvents::OnWlanConnectionChanged, network);
    }
};

}  // namespace wirehub::netinfo
