#pragma once

#include <vek/implements.h>
#include <vek/service_locator.h>

#include <mutex>
#include <type_traits>
#include <vector>

namespace wirehub::host {

/// A table of services by interface id and service key. Safe from any thread.
class ServiceLocator final : public vek::Implements<vek::IServiceLocator> {
public:
    /// Offers `service` as the interface `I`, in place of what was there. Null withdraws the service.
    template <class I>
    void Register(std::type_identity_t<vek::objptr_t<I>> service, std::uint32_t serviceKey = 0) {
        void* pointer = service.get();
        Replace({I::IID, serviceKey, pointer, std::move(service)});
    }

    /// Lets go of every service, the latest first. Services hold their locator, so without this neither would go.
    void Clear();

    vek::result_t GetInterface(vek::iid_t iid, std::uint32_t serviceKey, void** out) override;

private:
    struct Service {
        vek::iid_t iid = 0;
        std::uint32_t key = 0;
        void* pointer = nullptr;
        vek::objptr_t<vek::IObject> owner;
    };

    void Replace(Service service);
    std::vector<Service>::iterator Find(vek::iid_t iid, std::uint32_t serviceKey);

    std::mutex m_mutex;
    std::vector<Service> m_services;
};

}  // namespace wirehub::host
