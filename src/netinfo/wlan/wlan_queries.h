#pragma once

#include <vek/tracer.h>

#include "netinfo/wlan/wlan_service.h"

namespace wirehub::netinfo {

/// The provider's questions to the service. A failure is traced and, unless stated, answered with nothing.
class WlanQueries {
public:
    WlanQueries(vek::ITracer* tracer, WlanService& service) noexcept : m_tracer(tracer), m_service(service) {}

    std::vector<WlanInterface> Interfaces() const;
    vek::vector_t<WlanBand> Bands(const vek::Guid& interfaceId) const;

    /// Gives kProhibited when access is denied, and any other failure as it is mapped.
    vek::result_t Networks(const WlanInterface& interface, std::vector<AvailableNetwork>& networks) const;
    std::vector<BssEntry> BssList(const vek::Guid& interfaceId) const;

    /// The record of the network that the interface is connected to, under the given name.
    std::optional<WlanNetworkInfo> ConnectedNetwork(const vek::Guid& interfaceId, const WlanSsid& ssid) const;

    void Scan(const vek::Guid& interfaceId) const;

private:
    bool Check(platform::OsError error, const char* action, const vek::Guid& interfaceId) const;

    vek::ITracer* const m_tracer;
    WlanService& m_service;
};

}  // namespace wirehub::netinfo
