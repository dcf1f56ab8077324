#pragma once

#include <vek/service_locator.h>
#include <vek/thread_pool.h>
#include <vek/tracer.h>

#include <atomic>

#include "netlink/change_monitor.h"
#include "vek/sync/thread.h"

// Two ways to tell a sink that the kernel has reported a change. The tracer outlives the notificator, and
// once it is destroyed, which must not happen inside a report, the sink is not called again.

namespace wirehub::netinfo {

using ChangeSink = std::function<vek::result_t()>;

/// Reports on a pool thread of the host. Changes that come while a report is still queued share it.
class NetworkChangeNotificatorVista {
public:
    NetworkChangeNotificatorVista(vek::IServiceLocator* locator, vek::ITracer* tracer, ChangeSink sink);
    ~NetworkChangeNotificatorVista();

private:
    class SendNotificationTask;

    void Listen(const vek::CancellationToken& quit) noexcept;
    void OnNetworkConfigurationChanged();

    vek::ITracer* const m_tracer;
    const ChangeSink m_sink;
    netlink::ChangeMonitor m_monitor;
    std::atomic<bool> m_reportQueued{false};
    vek::objptr_t<vek::IThreadPool> m_pool;
    vek::thread m_listener;
};

/// Reports on a thread of its own, for a host that has no pool to give.
class NetworkChangeNotificatorXp {
public:
    NetworkChangeNotificatorXp(vek::ITracer* tracer, ChangeSink sink);
    ~NetworkChangeNotificatorXp();

private:
    void NotificationWorkerThreadRoutine(const vek::CancellationToken& quit) noexcept;

    vek::ITracer* const m_tracer;
    const ChangeSink m_sink;
    netlink::ChangeMonitor m_monitor;
    vek::thread m_thread;
};

}  // namespace wirehub::netinfo
