#include "netinfo/configuration_changed_events.h"

#include "vek/error/guard.h"
#include "vek/object/services.h"
#include "vek/trace/to_text.h"

namespace wirehub::netinfo {
namespace {

vek::string_t OnLines(const std::vector<netlink::NetworkInterfaceInfo>& interfaces) {
    vek::string_t text;
    for (const netlink::NetworkInterfaceInfo& info : interfaces)
        text += vek::trace::ToText("\n\t", info);
    return text;
}

}  // namespace

NetworkConfigurationChangedEvents::NetworkConfigurationChangedEvents(vek::IServiceLocator* locator)
    : m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)) {
    VEK_TRACE_INFO(m_tracer) << "NetworkConfigurationChangedEvents";
    const ChangeSink sink = [this] { return Report(); };
    try {
        m_notificator.emplace<NetworkChangeNotificatorVista>(locator, m_tracer.get(), sink);
    } catch (...) {
        vek::ManageException(m_tracer, "failed to create vista implementation. using xp impementation");
        m_notificator.emplace<NetworkChangeNotificatorXp>(m_tracer.get(), sink);
    }
}

NetworkConfigurationChangedEvents::~NetworkConfigurationChangedEvents() {
    VEK_TRACE_INFO(m_tracer) << "~NetworkConfigurationChangedEvents {";
    m_notificator.emplace<std::monostate>();
    VEK_TRACE_INFO(m_tracer) << "~NetworkConfigurationChangedEvents }";
}

vek::result_t NetworkConfigurationChangedEvents::Subscribe(INetworkConfigurationChangedEvents* subscriber) {
    return m_dispatcher.Subscribe(subscriber);
}

vek::result_t NetworkConfigurationChangedEvents::Unsubscribe(INetworkConfigurationChangedEvents* subscriber) {
    return m_dispatcher.Unsubscribe(subscriber);
}

vek::result_t NetworkConfigurationChangedEvents::UnsubscribeAndWait(INetworkConfigurationChangedEvents* subscriber) {
    return m_dispatcher.UnsubscribeAndWait(subscriber);
}

vek::result_t NetworkConfigurationChangedEvents::OnNetworkConfigurationChanged() {
    return Report();
}

vek::result_t NetworkConfigurationChangedEvents::Report() noexcept {
    return vek::Guard(m_tracer, [&] {
        if (const auto number = UpdateSnapshot()) {
            VEK_TRACE_INFO(m_tracer) << "OnNetworkConfigurationChanged { #" << *number;
            m_dispatcher.Dispatch(&INetworkConfigurationChangedEvents::OnNetworkConfigurationChanged);
            VEK_TRACE_INFO(m_tracer) << "OnNetworkConfigurationChanged } #" << *number;
        }
    });
}

std::optional<std::uint32_t> NetworkConfigurationChangedEvents::UpdateSnapshot() {
    const std::scoped_lock lock(m_snapshotMutex);
    auto interfaces = netlink::EnumerateNetworkInterfaces();
    if (interfaces == m_snapshot) {
        VEK_TRACE_INFO(m_tracer) << "Network interface configuration was not changed";
        return std::nullopt;
    }
    m_snapshot = std::move(interfaces);
    ++m_configurationNumber;
    VEK_TRACE_INFO(m_tracer) << "New interface configuration #" << m_configurationNumber << ": " << OnLines(m_snapshot);
    return m_configurationNumber;
}

}  // namespace wirehub::netinfo
