/*
 * One object answers the Wi-Fi queries of four interfaces. The alias that names them is also the
 * base of WlanInfoProviderProxy, so the proxy can stand in wherever the provider is expected. The
 * listing operations fill the caller's list and report by result code. WalkInterfaces takes a
 * collector as a member pointer, and as CollectNetworks and CollectAccessPoints share that
 * signature, one walk can serve both. The start-up flags and the access point caches have a mutex
 * each.
 */
#pragma once

#include <vek/implements.h>

#include <mutex>

#include "netinfo/wlan/access_point_cache.h"
#include "netinfo/wlan/wlan_queries.h"
#include "vek/object/services.h"

namespace wirehub::netinfo {

using WlanProviderInterfaces =
    vek::Implements<IWlanInfoProvider, IWlanAccessPointsProvider, IWlanAdaptersInfo, IWlanInfoProviderEx>;

/// Lists what the Wi-Fi service knows, on the caller's thread, and passes its connection events to the host's sink, on
/// the service's thread. Every operation tries anew to open the service and to register with it, until that succeeds.
class WlanInfoProvider final : public WlanProviderInterfaces {
public:
    // `service` must not be null, because m_queries binds a reference to the object behind it
    // during construction.
    explicit WlanInfoProvider(vek::IServiceLocator* locator,
                              std::unique_ptr<WlanService> service = MakeSystemWlanService());
    ~WlanInfoProvider() override;

    vek::result_t Init();

    vek::result_t GetAvailableNetworks(WlanConnectionStatus statusMask,
                                       vek::vector_t<WlanNetworkInfo>& networks) override;
    vek::result_t GetAvailableAccessPoints(vek::vector_t<WlanNetworkInfo>& accessPoints) override;
    vek::result_t GetAdapters(vek::vector_t<WlanAdapterInfo>& adapters) override;
    vek::result_t GetAccessPointsAvailableForAdapter(const vek::Guid& adapterId,
                                                     vek::vector_t<WlanAccessPointInfo>& accessPoints) override;
    vek::result_t GetAccessPointsWithElements(const vek::Guid& adapterId,
                                              vek::vector_t<WlanAccessPointWithElements>& accessPoints) override;
    vek::result_t Reserved() override { return vek::kNotImplemented; }

private:
    using NetworkList = std::vector<WlanNetworkInfo>;
    using Collector = void (WlanInfoProvider::*)(const vek::Guid&, const std::vector<AvailableNetwork>&,
                                                 NetworkList&) const;

    /// Whether the service can be used.
    bool EnsureInitialized();

    vek::result_t WalkInterfaces(Collector collect, NetworkList& found) const;
    void CollectNetworks(const vek::Guid& interfaceId, const std::vector<AvailableNetwork>& networks,
                         NetworkList& found) const;
    void CollectAccessPoints(const vek::Guid& interfaceId, const std::vector<AvailableNetwork>& networks,
                             NetworkList& found) const;
    void MergeDuplicate(WlanNetworkInfo& known, WlanNetworkInfo&& duplicate, const char* what) const;

    std::vector<WlanAccessPointWithElements> ListAccessPoints(const vek::Guid& adapterId);
    std::vector<WlanAccessPointWithElements> RefreshCache(const vek::Guid& adapterId);
    std::optional<WlanAccessPointWithElements> ReadAccessPoint(const BssEntry& entry) const;

    // Being const, this can neither lock the two mutexes nor change the flags and caches, so a
    // notification leaves them as they are.
    void OnWlanNotification(const WlanNotification& notification) const;
    void ReportConnection(const WlanNotification& notification, bool roaming) const;

    // Has to stay above m_tracer, a plain pointer that is obtained from it: members are
    // initialised in the order of their declaration.
    const vek::ServiceLocatorHolder m_host;
    vek::ITracer* const m_tracer = m_host.Tracer();
    const vek::objptr_t<IWlanEvents> m_events;
    const vek::objptr_t<IWiFiBeaconParser> m_parser;
    std::unique_ptr<WlanService> m_service;
    // Refers to the object that m_service owns, so it has to be declared after m_service.
    const WlanQueries m_queries{m_tracer, *m_service};

    std::mutex m_startUpMutex;
    // Two flags, since the service may be open while the registration has still to be repeated.
    bool m_opened = false;
    bool m_registered = false;

    std::mutex m_cacheMutex;
    // One cache for each adapter, by its id.
    std::map<vek::Guid, AccessPointCache> m_caches;
};

}  // namespace wirehub::netinfo
