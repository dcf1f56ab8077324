#include "netlink/change_monitor.h"

#include <linux/rtnetlink.h>

#include "vek/error/exception.h"

namespace wirehub::netlink {
namespace {

using namespace std::chrono_literals;
using platform::OsError;

// One command of an administrator is many events, and the kernel drops some routes only after it has sent them.
constexpr auto kQuietPeriod = 20ms;
constexpr auto kLongestBurst = 250ms;

void Check(OsError error) {
    if (error != OsError::kSuccess)
        throw vek::SystemException(error, "Can't watch the network configuration");
}

}  // namespace

ChangeMonitor::ChangeMonitor() {
    Check(m_socket.Open(NETLINK_ROUTE));
    for (const rtnetlink_groups group :
         {RTNLGRP_LINK, RTNLGRP_IPV4_IFADDR, RTNLGRP_IPV4_ROUTE, RTNLGRP_IPV6_IFADDR, RTNLGRP_IPV6_ROUTE})
        Check(m_socket.Join(group));
}

bool ChangeMonitor::Wait(const vek::CancellationToken& stop) {
    OsError outcome = m_socket.Receive(stop, Socket::kForever);
    const auto deadline = std::chrono::steady_clock::now() + kLongestBurst;

    // Lost events do no harm: whoever waits reads the whole configuration afresh.
    while (outcome == OsError::kSuccess || outcome == OsError::kBufferOverflow)
        outcome =
            std::chrono::steady_clock::now() < deadline ? m_socket.Receive(stop, kQuietPeriod) : OsError::kTimeout;

    if (outcome != OsError::kTimeout && outcome != OsError::kOperationAborted)
        Check(outcome);
    return outcome == OsError::kTimeout;
}

}  // namespace wirehub::netlink
