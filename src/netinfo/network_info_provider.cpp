#include "netinfo/network_info_provider.h"

#include "netinfo/trace_forms.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/object/services.h"
#include "vek/system/version.h"
#include "vek/text/utf.h"

namespace wirehub::netinfo {
namespace {

constexpr std::uint32_t kOldestSupportedOs = 6;
constexpr std::uint32_t kConstructionWaitMs = 500;
constexpr std::uint32_t kDefaultStatusWaitMs = 30'000;

}  // namespace

NetworkInfoProvider::NetworkInfoProvider(vek::IServiceLocator* locator, std::unique_ptr<NetworkList> networkList)
    : m_tracer(vek::objclient::GetInterface<vek::ITracer>(locator)),
      m_categoryEvents(vek::objclient::GetInterface<INetworkCategoryEvents>(locator)),
      m_networkList(std::move(networkList)) {
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider";
    if (vek::system::GetOsVersion().major < kOldestSupportedOs) {
        VEK_TRACE_WARNING(m_tracer)
            << "NetworkInfoProvider: Information about network is not provided on current OS version";
        VEK_THROW(vek::kNotSupported);
    }

    m_worker = vek::thread(std::bind_front(&NetworkInfoProvider::WorkerThread, this));
    const bool started = m_startUpEnded.Wait(kConstructionWaitMs) == vek::kOk;
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider: WorkerThread " << (started ? "started" : "wait timeouted ");
}

NetworkInfoProvider::~NetworkInfoProvider() {
    m_worker.request_stop();
    m_worker.join();
    VEK_TRACE_INFO(m_tracer) << "~NetworkInfoProvider";
}

vek::result_t NetworkInfoProvider::Subscribe(INetworkConnectionEvents* subscriber) {
    return subscriber ? vek::Guard(m_tracer, [&] { m_subscribers.Add(subscriber); }) : vek::kInvalidArgument;
}

vek::result_t NetworkInfoProvider::Unsubscribe(INetworkConnectionEvents* subscriber) {
    return vek::Guard(m_tracer, [&] { return m_subscribers.Remove(subscriber) ? vek::kOk : vek::kNotFound; });
}

vek::result_t NetworkInfoProvider::GetNetworkStatus(ConnectionStatus& status) {
    return GetNetworkStatus(status, kDefaultStatusWaitMs);
}

vek::result_t NetworkInfoProvider::GetNetworkStatus(ConnectionStatus& status, std::uint32_t timeoutMs) {
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider ->GetNetworkStatus with timeout " << timeoutMs << "ms";
    if (m_startUpEnded.Wait(timeoutMs) != vek::kOk) {
        VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider: wait for init timeout";
        return vek::kNotReady;
    }
    VEK_RETURN_IF_FAILED(m_tracer, CheckState());
    status = m_status;
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider: status " << status;
    return vek::kOk;
}

vek::result_t NetworkInfoProvider::GetNetworkCategory(vek::wstring_view_t name, NetworkCategory& category) {
    return vek::Guard(m_tracer, [&] {
        VEK_TRACE_DEBUG(m_tracer) << "-> GetNetworkCategory " << name;
        category = NetworkCategory::kUnknown;
        for (const ConnectedNetwork& network : QueryNetworks("Cannot create instance of IEnumNetworks:")) {
            if (vek::text::Utf8ToUtf16(network.name) == name) {
                category = GetCategory(m_tracer.get(), network);
                VEK_TRACE_DEBUG(m_tracer) << "GetNetworkCategory for " << name << " = " << category;
                return vek::kOk;
            }
        }
        VEK_TRACE_ERROR(m_tracer) << "GetNetworkCategory not found (no more networks)";
        return vek::kNotFound;
    });
}

vek::result_t NetworkInfoProvider::GetNetworkCategoryByAdapterId(const vek::Guid& adapterId,
                                                                 NetworkCategory& category) {
    return vek::Guard(m_tracer, [&] {
        VEK_TRACE_DEBUG(m_tracer) << "-> GetNetworkCategoryByAdapterId " << Braced(adapterId);
        for (const ConnectedNetwork& network : QueryNetworks("Cannot get network connections:")) {
            if (network.adapterId == adapterId) {
                category = GetCategory(m_tracer.get(), network);
                VEK_TRACE_INFO(m_tracer) << "GetNetworkCategoryByAdapterId " << Braced(adapterId) << ": " << category;
                return vek::kOk;
            }
        }
        VEK_TRACE_ERROR(m_tracer) << "GetNetworkCategoryByAdapterId: info was not found";
        return vek::kNotFound;
    });
}

void NetworkInfoProvider::WorkerThread(const vek::CancellationToken& quit) noexcept {
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider WorkerThread started ";
    try {
        FollowNetworks(quit);
    } catch (...) {
        // A status that nobody keeps up to date is withdrawn.
        vek::ManageException(m_tracer, m_ready.exchange(false) ? nullptr : "NetworkInfoProvider Initialize failed");
    }
    m_startUpEnded.Set();
}

void NetworkInfoProvider::FollowNetworks(const vek::CancellationToken& quit) {
    // Subscribing comes first, so that no change can slip in behind the first reading.
    const auto changes = m_networkList->Subscribe();
    ConnectedNetworks networks = m_networkList->GetNetworks();
    VistaNetDetector detector(m_tracer.get());
    m_status = detector.Initialize(this, networks);
    NetworkCategoryListener listener(m_tracer.get(), *m_categoryEvents, networks);
    m_ready = true;
    m_startUpEnded.Set();

    while (changes->Wait(quit)) {
        vek::Guard(m_tracer, [&] {
            networks = m_networkList->GetNetworks();
            if (const auto status = detector.Update(networks))
                OnConnectionChanged(*status);
            listener.Update(std::move(networks));
        });
    }
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider WorkerThread ended";
}

void NetworkInfoProvider::OnConnectionChanged(ConnectionStatus status) {
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider OnConnectionChanged " << status;
    if (m_status.exchange(status) == status)
        return;
    VEK_TRACE_INFO(m_tracer) << "NetworkInfoProvider: notify subscribers " << status;
    for (const auto subscribers = m_subscribers.Snapshot(); const auto& subscriber : *subscribers)
        subscriber->OnConnectionChanged(status);
}

vek::result_t NetworkInfoProvider::CheckState() const noexcept {
    if (m_ready)
        return vek::kOk;
    VEK_TRACE_DEBUG(m_tracer) << "NetworkInfoProvider: CheckState: NotReady";
    return vek::kNotReady;
}

ConnectedNetworks NetworkInfoProvider::QueryNetworks(const char* failure) const try {
    return m_networkList->GetNetworks();
} catch (const vek::exception&) {
    std::throw_with_nested(vek::ResultCodeException(vek::kUnspecifiedError, failure));
}

}  // namespace wirehub::netinfo
