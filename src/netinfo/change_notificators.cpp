#include "netinfo/change_notificators.h"

#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/object/services.h"

namespace wirehub::netinfo {

class NetworkChangeNotificatorVista::SendNotificationTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    explicit SendNotificationTask(NetworkChangeNotificatorVista& owner) : m_tracer(owner.m_tracer), m_owner(owner) {
        VEK_TRACE_DEBUG(m_tracer) << "SendNotificationTask " << this;
    }

    ~SendNotificationTask() override { VEK_TRACE_DEBUG(m_tracer) << "~SendNotificationTask " << this; }

    bool Run() override {
        VEK_TRACE_DEBUG(m_tracer) << "SendNotificationTask run " << this;
        m_owner.m_reportQueued = false;
        return vek::Succeeded(m_owner.m_sink());
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    NetworkChangeNotificatorVista& m_owner;
};

NetworkChangeNotificatorVista::NetworkChangeNotificatorVista(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                                             ChangeSink sink)
    : m_tracer(tracer), m_sink(std::move(sink)) {
    VEK_TRACE_DEBUG(m_tracer) << "NetworkChangeNotificatorVista " << this;
    const auto pools = vek::objclient::GetInterface<vek::IThreadPoolFactory>(locator);
    VEK_CHECK_RESULT(pools->CreateThreadPool({.maxThreads = 1}, nullptr, m_pool.put()));
    m_listener = vek::thread(std::bind_front(&NetworkChangeNotificatorVista::Listen, this));
}

NetworkChangeNotificatorVista::~NetworkChangeNotificatorVista() {
    VEK_TRACE_DEBUG(m_tracer) << "~ NetworkChangeNotificatorVista " << this << " {";
    m_listener.request_stop();
    m_listener.join();
    m_pool->Shutdown();
    VEK_TRACE_DEBUG(m_tracer) << "~ NetworkChangeNotificatorVista " << this << " }";
}

void NetworkChangeNotificatorVista::Listen(const vek::CancellationToken& quit) noexcept {
    vek::Guard(m_tracer, [&] {
        while (m_monitor.Wait(quit))
            OnNetworkConfigurationChanged();
    });
}

void NetworkChangeNotificatorVista::OnNetworkConfigurationChanged() {
    VEK_TRACE_DEBUG(m_tracer) << "OnNetworkConfigurationChanged " << this;
    const auto queue = [&] {
        VEK_CHECK_RESULT(m_pool->AddTask(vek::MakeObject<SendNotificationTask>(*this).get(), nullptr));
    };
    if (!m_reportQueued.exchange(true) && vek::Failed(vek::Guard(m_tracer, queue)))
        m_reportQueued = false;
}

NetworkChangeNotificatorXp::NetworkChangeNotificatorXp(vek::ITracer* tracer, ChangeSink sink)
    : m_tracer(tracer), m_sink(std::move(sink)) {
    VEK_TRACE_DEBUG(m_tracer) << "NetworkChangeNotificatorXp " << this << '{';
    m_thread = vek::thread(std::bind_front(&NetworkChangeNotificatorXp::NotificationWorkerThreadRoutine, this));
    VEK_TRACE_DEBUG(m_tracer) << "NetworkChangeNotificatorXp " << this << '}';
}

NetworkChangeNotificatorXp::~NetworkChangeNotificatorXp() {
    VEK_TRACE_DEBUG(m_tracer) << "~NetworkChangeNotificatorXp " << this << '{';
    m_thread.request_stop();
    m_thread.join();
    VEK_TRACE_DEBUG(m_tracer) << "NetworkChangeNotificatorXp " << this << '}';
}

void NetworkChangeNotificatorXp::NotificationWorkerThreadRoutine(const vek::CancellationToken& quit) noexcept {
    VEK_TRACE_INFO(m_tracer) << "NotificationWorkerThreadRoutine {";
    try {
        while (m_monitor.Wait(quit)) {
            VEK_TRACE_INFO(m_tracer) << "addr change event signaled";
            m_sink();
        }
        VEK_TRACE_INFO(m_tracer) << "Quit Event Signaled";
    } catch (...) {
        vek::ManageException(m_tracer);
        VEK_TRACE_INFO(m_tracer) << "NotificationWorkerThreadRoutine }";
    }
}

}  // namespace wirehub::netinfo
