#include "netinfo/network_watchers.h"

#include "netinfo/trace_forms.h"

namespace wirehub::netinfo {
namespace {

using vek::trace::Hex;

constexpr Connectivity kInternet = kIpv4Internet | kIpv6Internet;
constexpr Connectivity kBeyondSubnet = kInternet | kIpv4LocalNetwork | kIpv6LocalNetwork;
constexpr std::uint32_t kCategoryProperty = 0x10;

Connectivity TotalConnectivity(const ConnectedNetworks& networks) noexcept {
    Connectivity total = 0;
    for (const ConnectedNetwork& network : networks)
        total |= network.connectivity;
    return total;
}

const ConnectedNetwork* Find(const ConnectedNetworks& networks, const vek::Guid& id) noexcept {
    const auto found = std::ranges::find(networks, id, &ConnectedNetwork::id);
    return found == networks.end() ? nullptr : &*found;
}

std::pair<NetworkCategory, const char*> Translate(SystemCategory category) noexcept {
    switch (category) {
    case SystemCategory::kPublic:
        return {NetworkCategory::kPublic, "NLM_NETWORK_CATEGORY_PUBLIC"};
    case SystemCategory::kPrivate:
        return {NetworkCategory::kPrivate, "NLM_NETWORK_CATEGORY_PRIVATE"};
    case SystemCategory::kDomainAuthenticated:
        return {NetworkCategory::kWork, "NLM_NETWORK_CATEGORY_DOMAIN_AUTHENTICATED"};
    default:
        return {NetworkCategory::kUnknown, "UNKNOWN_NLM_CATEGORY"};
    }
}

}  // namespace

VistaNetDetector::~VistaNetDetector() {
    VEK_TRACE_DEBUG(m_tracer) << "VistaNetDetector::Deinitialize";
}

ConnectionStatus VistaNetDetector::Initialize(const void* provider, const ConnectedNetworks& networks) {
    VEK_TRACE_INFO(m_tracer) << "VistaNetDetector::Initialize " << provider;
    m_connectivity = TotalConnectivity(networks);
    VEK_TRACE_NOTICE(m_tracer) << "VistaNetDetector::Initialize: initial connectivity = " << Hex(m_connectivity);
    return NlmConnectivity2ConnectionStatus();
}

std::optional<ConnectionStatus> VistaNetDetector::Update(const ConnectedNetworks& networks) {
    const Connectivity connectivity = TotalConnectivity(networks);
    if (std::exchange(m_connectivity, connectivity) == connectivity)
        return std::nullopt;
    VEK_TRACE_NOTICE(m_tracer) << "VistaNetDetector::ConnectivityChanged: " << Hex(connectivity) << ' '
                               << BitNames(connectivity, {{kIpv4NoTraffic, "IPV4_NOTRAFFIC "},
                                                          {kIpv6NoTraffic, "IPV6_NOTRAFFIC "},
                                                          {kIpv4Subnet, "IPV4_SUBNET "},
                                                          {kIpv4LocalNetwork, "IPV4_LOCALNETWORK "},
                                                          {kIpv4Internet, "IPV4_INTERNET "},
                                                          {kIpv6Subnet, "IPV6_SUBNET "},
                                                          {kIpv6LocalNetwork, "IPV6_LOCALNETWORK "},
                                                          {kIpv6Internet, "IPV6_INTERNET "}});
    return NlmConnectivity2ConnectionStatus();
}

ConnectionStatus VistaNetDetector::NlmConnectivity2ConnectionStatus() const {
    const ConnectionStatus status =
        (m_connectivity != 0 ? kConnectedLocal : 0) | (m_connectivity & kInternet ? kConnectedInternet : 0);
    VEK_TRACE_DEBUG(m_tracer) << "VistaNetDetector::NlmConnectivity2ConnectionStatus: " << Hex(status) << ' '
                              << BitNames(status, {{kConnectedInternet, "ConnectedInternet "},
                                                   {kConnectedLocal, "ConnectedLocal "}});
    return status;
}

NetworkCategoryListener::NetworkCategoryListener(vek::ITracer* tracer, INetworkCategoryEvents& sink,
                                                 ConnectedNetworks networks)
    : m_tracer(tracer), m_sink(sink), m_networks(std::move(networks)) {
    VEK_TRACE_DEBUG(m_tracer) << "NetworkCategoryListener::Initialize: init competed";
}

NetworkCategoryListener::~NetworkCategoryListener() {
    VEK_TRACE_DEBUG(m_tracer) << "NetworkCategoryListener::Deinitialize";
}

void NetworkCategoryListener::Update(ConnectedNetworks networks) {
    const ConnectedNetworks previous = std::exchange(m_networks, std::move(networks));
    for (const ConnectedNetwork& network : previous) {
        if (!Find(m_networks, network.id))
            VEK_TRACE_DEBUG(m_tracer) << "NetworkCategoryListener::NetworkDeleted: " << Braced(network.id);
    }
    for (const ConnectedNetwork& network : m_networks) {
        const ConnectedNetwork* before = Find(previous, network.id);
        if (!before)
            VEK_TRACE_DEBUG(m_tracer) << "NetworkCategoryListener::NetworkAdded: " << Braced(network.id);
        if (!before || before->connectivity != network.connectivity)
            NetworkConnectivityChanged(network);
        if (before && before->category != network.category)
            NetworkPropertyChanged(network);
    }
}

void NetworkCategoryListener::NetworkConnectivityChanged(const ConnectedNetwork& network) const {
    VEK_TRACE_INFO(m_tracer) << "NetworkCategoryListener::NetworkConnectivityChanged: " << Braced(network.id)
                             << ", newConnectivity = " << network.connectivity;
    if (network.connectivity & kBeyondSubnet)
        CategoryChangedNotification(network);
}

void NetworkCategoryListener::NetworkPropertyChanged(const ConnectedNetwork& network) const {
    VEK_TRACE_INFO(m_tracer) << "NetworkCategoryListener::NetworkPropertyChanged: " << Braced(network.id)
                             << ", flags = " << kCategoryProperty;
    CategoryChangedNotification(network);
}

void NetworkCategoryListener::CategoryChangedNotification(const ConnectedNetwork& network) const {
    const NetworkCategoryInfo info{network.adapterId, network.id, GetCategory(m_tracer, network)};
    VEK_TRACE_DEBUG(m_tracer) << "NetworkCategoryListener::CategoryChangedNotification: networkId = "
                              << Braced(info.networkId) << " adapterId = " << Braced(info.adapterId)
                              << " network category = " << static_cast<std::uint32_t>(info.category);
    m_sink.OnNetworkCategoryChanged(info);
}

NetworkCategory GetCategory(vek::ITracer* tracer, const ConnectedNetwork& network) noexcept {
    const auto [category, name] = Translate(network.category);
    VEK_TRACE_INFO(tracer) << "GetCategory: nlmNetworkCategory = " << network.category << " (" << name << ')';
    return category;
}

}  // namespace wirehub::netinfo
