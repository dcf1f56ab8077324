#include "proxy/connection_watch.h"

#include <vek/implements.h>

#include <mutex>

#include "proxy/trace_tags.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {

class ConnectionWatch::ConnectionEventsSink final : public vek::Implements<INetworkConnectionEvents> {
public:
    ConnectionEventsSink(vek::ITracer* tracer, IProxySettingsCacheControl& owner) : m_tracer(tracer), m_owner(&owner) {}

    vek::result_t OnConnectionChanged(const ConnectionStatus& status) override {
        const std::lock_guard lock(m_mutex);
        if (!m_owner)
            return vek::kFalse;
        VEK_TRACE_INFO(m_tracer) << kProviderTag << "-> ConnectionChanged " << status;
        m_owner->InvalidateCache();
        return vek::kOk;
    }

    void ClearOwner() {
        const std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    std::mutex m_mutex;
    IProxySettingsCacheControl* m_owner;
};

ConnectionWatch::ConnectionWatch(vek::IServiceLocator* locator, vek::ITracer* tracer, IProxySettingsCacheControl& owner)
    : m_tracer(tracer), m_sink(vek::MakeObject<ConnectionEventsSink>(tracer, owner)) {
    vek::objptr_t<INetworkConnectionEventsSubscription> source;
    vek::result_t result = vek::GetInterface(locator, source);
    if (vek::Succeeded(result))
        result = m_subscription.Subscribe(source.get(), m_sink.get());
    if (vek::Succeeded(result))
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "Subscribed to INetworkConnectionEventsSubscription";
    else
        VEK_TRACE_ERROR(m_tracer) << kProviderTag << "Cant subscribe to INetworkConnectionEventsSubscription "
                                  << vek::trace::ResultCodeText{result};
}

ConnectionWatch::~ConnectionWatch() {
    const vek::result_t result = m_subscription.Reset();
    m_sink->ClearOwner();
    if (vek::Succeeded(result))
        VEK_TRACE_DEBUG(m_tracer) << kProviderTag << "UnSubscribed from INetworkConnectionEventsSubscription";
}

}  // namespace wirehub::proxy
