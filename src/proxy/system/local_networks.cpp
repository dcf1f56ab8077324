#include "proxy/system/local_networks.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/ioctl.h>

#include "platform/descriptor.h"
#include "platform/unique_handle.h"
#include "proxy/system/name_lookup.h"

namespace wirehub::proxy {

platform::OsError ReadAdapterPrefixes(LocalNetworks& networks) {
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0)
        return platform::LastError();
    const platform::UniqueHandle<ifaddrs, ::freeifaddrs> list(first);
    for (const ifaddrs* entry = first; entry; entry = entry->ifa_next) {
        const vek::network::IpAddress address = ToIpAddress(entry->ifa_addr);
        if (!address.IsEmpty() && entry->ifa_netmask && (entry->ifa_flags & IFF_RUNNING))
            networks.push_back({entry->ifa_name, {address, ToIpAddress(entry->ifa_netmask).value}});
    }
    return platform::OsError::kSuccess;
}

platform::OsError ReadAddressTable(LocalNetworks& networks) {
    const platform::Descriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifconf table{};
    if (!socket || ::ioctl(socket.Get(), SIOCGIFCONF, &table) != 0)
        return platform::LastError();
    std::vector<ifreq> rows(table.ifc_len / sizeof(ifreq));
    table.ifc_req = rows.data();
    if (::ioctl(socket.Get(), SIOCGIFCONF, &table) != 0)
        return platform::LastError();
    rows.resize(std::min(rows.size(), table.ifc_len / sizeof(ifreq)));

    for (ifreq& row : rows) {
        const vek::network::IpAddress address = ToIpAddress(&row.ifr_addr);
        if (::ioctl(socket.Get(), SIOCGIFNETMASK, &row) == 0)
            networks.push_back({row.ifr_name, {address, ToIpAddress(&row.ifr_netmask).value}});
    }
    return platform::OsError::kSuccess;
}

}  // namespace wirehub::proxy
