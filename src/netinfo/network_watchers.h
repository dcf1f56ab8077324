#pragma once

#include <vek/tracer.h>
#include <wirehub/network_category.h>
#include <wirehub/network_info.h>

#include <optional>

#include "netinfo/network_list.h"

// The two readers of the network list. They live on the provider's worker thread, which shows them each new list.

namespace wirehub::netinfo {

/// Follows the connectivity of the machine as a whole.
class VistaNetDetector {
public:
    explicit VistaNetDetector(vek::ITracer* tracer) noexcept : m_tracer(tracer) {}
    ~VistaNetDetector();

    ConnectionStatus Initialize(const void* provider, const ConnectedNetworks& networks);

    /// The status, when the connectivity is not what it was.
    std::optional<ConnectionStatus> Update(const ConnectedNetworks& networks);

private:
    ConnectionStatus NlmConnectivity2ConnectionStatus() const;

    vek::ITracer* const m_tracer;
    Connectivity m_connectivity = 0;
};

/// Reports the category of each network that connects, changes its reach or is put into another category.
class NetworkCategoryListener {
public:
    NetworkCategoryListener(vek::ITracer* tracer, INetworkCategoryEvents& sink, ConnectedNetworks networks);
    ~NetworkCategoryListener();

    void Update(ConnectedNetworks networks);

private:
    void NetworkConnectivityChanged(const ConnectedNetwork& network) const;
    void NetworkPropertyChanged(const ConnectedNetwork& network) const;
    void CategoryChangedNotification(const ConnectedNetwork& network) const;

    vek::ITracer* const m_tracer;
    INetworkCategoryEvents& m_sink;
    ConnectedNetworks m_networks;
};

NetworkCategory GetCategory(vek::ITracer* tracer, const ConnectedNetwork& network) noexcept;

}  // namespace wirehub::netinfo
