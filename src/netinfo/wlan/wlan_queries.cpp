/*
 * Turns the service's error codes and output parameters into plain values for the provider, and
 * traces what fails. Lists come back empty and a connection comes back as nullopt, so a caller
 * can't tell a failure from an absence; Networks alone returns a result code. The methods keep
 * nothing between calls: they share only the borrowed tracer and service, which must both outlive
 * this object. Scan merely starts a scan, while BssList reads what the last one saw.
 */
#include "netinfo/wlan/wlan_queries.h"

#include <set>

#include "netinfo/trace_forms.h"
#include "vek/error/os_result.h"

namespace wirehub::netinfo {
namespace {

using platform::OsError;

// A PHY type names a generation of the standard and not a frequency, so this gives the bands which
// that generation may use: kHt, for instance, gives both 2.4 and 5 GHz. An empty answer marks a
// type that isn't handled here, kUnknown among them.
std::vector<WlanBand> BandsOf(WlanPhyType type) {
    switch (type) {
    case WlanPhyType::kHrDsss:
    case WlanPhyType::kErp:
        return {WlanBand::k2400MHz};
    case WlanPhyType::kOfdm:
    case WlanPhyType::kVht:
        return {WlanBand::k5GHz};
    case WlanPhyType::kHt:
        return {WlanBand::k2400MHz, WlanBand::k5GHz};
    case WlanPhyType::kHe:
    case WlanPhyType::kEht:
        return {WlanBand::k2400MHz, WlanBand::k5GHz, WlanBand::k6GHz};
    case WlanPhyType::kDmg:
        return {WlanBand::k60GHz};
    default:
        return {};
    }
}

}  // namespace

std::vector<WlanInterface> WlanQueries::Interfaces() const {
    std::vector<WlanInterface> interfaces;
    if (const OsError error = m_service.EnumInterfaces(interfaces); error != OsError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << "Unable to enum WLAN interfaces, error=" << SystemErrorText(error);
        // Whatever the service had put into `interfaces` before it failed is dropped.
        return {};
    }
    VEK_TRACE_INFO(m_tracer) << "Number of WLAN interfaces found: " << interfaces.size();
    return interfaces;
}

vek::vector_t<WlanBand> WlanQueries::Bands(const vek::Guid& interfaceId) const {
    std::vector<WlanPhyType> types;
    if (const OsError error = m_service.GetPhyTypes(interfaceId, types); error != OsError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << "Unable to WlanGetInterfaceCapability, error=" << SystemErrorText(error);
        return {};
    }
    // The set removes repeats and fixes the order. For kErp, kHt and kVht the additions are {2.4},
    // {2.4, 5} and {5}, and the result has 2.4 and 5 GHz once each.
    std::set<WlanBand> bands;
    for (const WlanPhyType type : types) {
        const std::vector<WlanBand> added = BandsOf(type);
        // An unexpected type adds no band, but the remaining types still count.
        if (added.empty())
            VEK_TRACE_WARNING(m_tracer) << "Skip unexpected .11 PHY type: " << type;
        bands.insert(added.begin(), added.end());
    }
    return {bands.begin(), bands.end()};
}

// After a failure `networks` is as the service left it, since it isn't cleared here as in BssList.
// Its content counts only with kOk.
vek::result_t WlanQueries::Networks(const WlanInterface& interface, std::vector<AvailableNetwork>& networks) const {
    if (const OsError error = m_service.GetAvailableNetworks(interface.id, networks); error != OsError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << "Unable to get networks on interface: " << Braced(interface.id) << ' '
                                  << interface.description << ", error=" << error;
        return error == OsError::kAccessDenied ? vek::kProhibited : vek::Win32ErrorToResult(error);
    }
    VEK_TRACE_INFO(m_tracer) << "Number of networks found on interface" << Braced(interface.id) << ' '
                             << interface.description << " :" << networks.size();
    for (const AvailableNetwork& network : networks) {
        VEK_TRACE_DEBUG(m_tracer) << "WLAN_AVAILABLE_NETWORK: profile:" << network.profileName
                                  << ", ssid:" << network.identity.ssid << ", bsstype:" << network.identity.bssType
                                  << ", bssid count:" << network.bssidCount << ", auth:" << network.authentication
                                  << ", cipher:" << network.cipher << ", flags:" << network.connected;
    }
    return vek::kOk;
}

std::vector<BssEntry> WlanQueries::BssList(const vek::Guid& interfaceId) const {
    std::vector<BssEntry> entries;
    // A failed query may have filled part of the list, and callers see no error code, so the part
    // is discarded.
    if (!Check(m_service.GetBssList(interfaceId, entries), "get network bss list", interfaceId))
        entries.clear();
    return entries;
}

std::optional<WlanNetworkInfo> WlanQueries::ConnectedNetwork(const vek::Guid& interfaceId, const WlanSsid& ssid) const {
    WlanConnection connection;
    // An interface without a connection ends here too: the service answers kNotFound, which is
    // traced like any other error.
    if (!Check(m_service.GetCurrentConnection(interfaceId, connection), "get current connection", interfaceId))
        return std::nullopt;
    const AvailableNetwork& network = connection.network;
    // The values are matched by position, so their order has to follow WlanNetworkInfo. The name
    // is the caller's `ssid`, not the one in the connection, while the BSSID is that of the access
    // point in use.
    return WlanNetworkInfo{kWlanConnected,
                           ssid,
                           WlanBssid::From(connection.bssid),
                           network.authentication,
                           network.cipher,
                           interfaceId,
                           network.signalQuality,
                           network.identity.bssType,
                           vek::string_t(network.profileName)};
}

void WlanQueries::Scan(const vek::Guid& interfaceId) const {
    // The outcome is dropped, so only the trace tells that a scan didn't start.
    Check(m_service.Scan(interfaceId), "start WlanScan", interfaceId);
}

// `action` completes the sentence "Unable to ... on interface", so it has to begin with a verb, as
// in "get current connection".
bool WlanQueries::Check(OsError error, const char* action, const vek::Guid& interfaceId) const {
    if (error != OsError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << "Unable to " << action << " on interface: " << Braced(interfaceId)
                                  << ", error=" << SystemErrorText(error);
    }
    return error == OsError::kSuccess;
}

}  // namespace wirehub::netinfo
