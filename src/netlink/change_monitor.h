#pragma once

#include "netlink/socket.h"

namespace wirehub::netlink {

/// Hears of every change to links, addresses and routes from the moment it is made. One thread waits at a time.
class ChangeMonitor {
public:
    /// Throws when the kernel refuses.
    ChangeMonitor();

    /// Returns true after a burst of changes and false once a stop is requested. Throws when the socket fails.
    bool Wait(const vek::CancellationToken& stop);

private:
    Socket m_socket;
};

}  // namespace wirehub::netlink
