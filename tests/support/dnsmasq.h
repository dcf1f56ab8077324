#pragma once

#include "support/network_namespace.h"
#include "support/process.h"

namespace wirehub::test {

/// The name server of a test's namespace. It knows what its options say and denies every other name.
class Dnsmasq {
public:
    /// `options` are dnsmasq's own, such as "--host-record=a.test,192.0.2.1,2001:db8::1". `resolverSettings` are
    /// further lines of resolv.conf.
    Dnsmasq(NetworkNamespace& network, const std::vector<std::string>& options,
            const std::string& resolverSettings = {});

    /// The queries answered so far, in order, each as its type and name: "A a.test", "PTR 1.2.0.192.in-addr.arpa".
    std::vector<std::string> Queries() const;

    /// While paused, the server leaves queries waiting, so that lookups stay in flight.
    void Pause() const;
    void Resume() const;

private:
    Process m_process;
};

}  // namespace wirehub::test
