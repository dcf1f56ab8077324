#include "host/service_locator.h"

#include <algorithm>

namespace wirehub::host {

// A service is released only outside the lock: its destructor may look other services up.

void ServiceLocator::Clear() {
    for (;;) {
        Service latest;
        const std::lock_guard lock(m_mutex);
        if (m_services.empty())
            return;
        latest = std::move(m_services.back());
        m_services.pop_back();
    }
}

void ServiceLocator::Replace(Service service) {
    const std::lock_guard lock(m_mutex);
    if (const auto found = Find(service.iid, service.key); found != m_services.end())
        std::swap(*found, service);
    else
        m_services.push_back(std::move(service));
}

vek::result_t ServiceLocator::GetInterface(vek::iid_t iid, std::uint32_t serviceKey, void** out) {
    const std::lock_guard lock(m_mutex);
    const auto found = Find(iid, serviceKey);
    if (found == m_services.end() || !found->owner)
        return vek::kInterfaceNotSupported;
    found->owner->AddRef();
    *out = found->pointer;
    return vek::kOk;
}

std::vector<ServiceLocator::Service>::iterator ServiceLocator::Find(vek::iid_t iid, std::uint32_t serviceKey) {
    return std::ranges::find_if(
        m_services, [&](const Service& service) { return service.iid == iid && service.key == serviceKey; });
}

}  // namespace wirehub::host
