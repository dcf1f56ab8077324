/*
 * Declares one resolver template for both lookup directions: Direction supplies the name, option
 * and result types and the front interface that the class implements. Construction only stores the
 * locator and makes the hub; the pool pointer starts null, and Init is a separate step that
 * reports by result code.
 */
#pragma once

#include <vek/thread_pool.h>

#include <atomic>

#include "dns/directions.h"
#include "dns/resolver_events_hub.h"
#include "vek/object/services.h"

namespace wirehub::dns {

/// Asks the system on a pool of its own, so that a caller can stop waiting. The last release waits for the lookups.
template <class Direction>
class SystemResolver final
    : public vek::Implements<typename Direction::template Front<SystemResolver<Direction>>, IResolverSettingsSetter,
                             IResolverSettings, IResolverEventsSubscription> {
public:
    explicit SystemResolver(vek::IServiceLocator* locator) : m_services(locator) {}
    ~SystemResolver() override;

    vek::result_t Init();

    vek::result_t LookUp(const typename Direction::Name& name, const typename Direction::Options* options,
                         typename Direction::Results& results);

    vek::result_t SetSettings(const std::uint32_t* timeoutMs) override;
    vek::result_t SetSettings(const ResolverSettings* settings) override;
    vek::result_t GetSettings(ResolverSettings* settings) override;
    vek::result_t Subscribe(IResolverEvents* subscriber) override;
    vek::result_t Unsubscribe(IResolverEvents* subscriber) override { return m_hub->Unsubscribe(subscriber); }

private:
    vek::result_t RunAndWait(vek::IThreadPoolTask* task) const;

    const vek::ServiceLocatorHolder m_services;
    // Must stay below m_services, whose allocator it uses: members are initialized in the order of
    // declaration.
    const vek::objptr_t<ResolverEventsHub> m_hub = vek::MakeObjectIn<ResolverEventsHub>(m_services.Allocator());
    vek::objptr_t<vek::IThreadPool> m_pool;
    // Atomic, so that one thread may change the settings while another reads them without a lock.
    std::atomic<std::uint32_t> m_timeoutMs = 0;
};

using ForwardResolver = SystemResolver<Forward>;
using ReverseLookuper = SystemResolver<Reverse>;

}  // namespace wirehub::dns
