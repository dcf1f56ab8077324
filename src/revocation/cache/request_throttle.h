#pragma once

#include <vek/date_time.h>

#include <map>
#include <mutex>

#include "vek/object/services.h"

namespace wirehub::revocation {

/// Remembers when each URL was last asked about each certificate, so that a failing endpoint is left in peace.
class RequestThrottle {
public:
    explicit RequestThrottle(vek::ServiceLocatorHolder services) : m_services(std::move(services)) {}

    bool IsItPossibleToMakeRequestTo(vek::string_view_t url, vek::bytes_view_t id, vek::datetime::DateTime now);
    void UpdateRequestInfo(vek::string_view_t url, vek::bytes_view_t id, vek::datetime::DateTime time);

private:
    using Key = std::pair<std::string, std::string>;

    std::chrono::seconds RepeatTimeout() const;

    const vek::ServiceLocatorHolder m_services;
    std::mutex m_mutex;
    std::map<Key, vek::datetime::DateTime> m_lastAccessTimes;
};

}  // namespace wirehub::revocation
