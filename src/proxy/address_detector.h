#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>
#include <vek/ip_address.h>
#include <vek/request_controller.h>
#include <vek/tracer.h>

#include "proxy/system/local_networks.h"

namespace wirehub::proxy {

/// Tells whether a host lies in a private range or in a network of this machine. Safe from any thread.
class AddressDetector {
public:
    explicit AddressDetector(vek::ITracer* tracer) : m_tracer(tracer) {}

    /// Blocks while the name is resolved. One local address is enough; whatever fails counts as not local.
    bool IsLocalAddress(vek::wstring_view_t host) const;

    /// As above, but a cancel, or the end of `timeoutMs`, ends the wait for the name at once, and the host then counts
    /// as not local.
    bool IsLocalAddress(vek::wstring_view_t host, const vek::CancellationToken& token,
                        std::uint32_t timeoutMs = vek::kInfinite) const;

private:
    bool HasLocalAddress(vek::wstring_view_t host, const std::vector<vek::network::IpAddress>& addresses) const;
    bool IsPrivateAddress(const vek::network::IpAddress& address) const;
    bool IsInAdapterPrefixes(const vek::network::IpAddress& address, const LocalNetworks& networks) const;
    bool IsInAddressTable(const vek::network::IpAddress& address) const;

    const vek::objptr_t<vek::ITracer> m_tracer;
};

}  // namespace wirehub::proxy
