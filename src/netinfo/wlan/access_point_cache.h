#pragma once

#include <wirehub/wlan_info.h>

#include <chrono>
#include <map>

namespace wirehub::netinfo {

/// Remembers the access points of one adapter, since any one scan misses some. Not safe from several threads.
class AccessPointCache {
public:
    using Time = std::chrono::steady_clock::time_point;

    static constexpr std::chrono::seconds kLifetime{1000};

    void Store(WlanAccessPointWithElements accessPoint, Time now) {
        const WlanMacAddress bssid = accessPoint.info.bssid;
        m_entries[bssid] = {std::move(accessPoint), now};
    }

    /// Forgets those that have not been seen for their lifetime, and gives the others in the order of their BSSIDs.
    std::vector<WlanAccessPointWithElements> List(Time now) {
        std::erase_if(m_entries, [now](const auto& entry) { return now - entry.second.lastSeen > kLifetime; });
        std::vector<WlanAccessPointWithElements> accessPoints;
        accessPoints.reserve(m_entries.size());
        for (const auto& [bssid, entry] : m_entries)
            accessPoints.push_back(entry.accessPoint);
        return accessPoints;
    }

private:
    struct Entry {
        WlanAccessPointWithElements accessPoint;
        Time lastSeen;
    };

    std::map<WlanMacAddress, Entry> m_entries;
};

}  // namespace wirehub::netinfo
