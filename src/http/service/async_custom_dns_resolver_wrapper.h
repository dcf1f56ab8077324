#pragma once

#include <vek/implements.h>
#include <vek/service_locator.h>
#include <vek/thread_pool.h>
#include <wirehub/dns_client.h>

#include "tasks/scheduler.h"

namespace wirehub::http_client {

/// Puts a host's blocking resolver behind the engine's asynchronous interface. Lookups run on a pool of its own and end
/// on the scheduler. A cancellation ends the task at once, but not the resolver's call: destruction waits for that.
class AsyncCustomDnsResolverWrapper final : public vek::Implements<IAsyncDnsClient> {
public:
    AsyncCustomDnsResolverWrapper(vek::IServiceLocator* locator, ICustomDnsResolver* resolver,
                                  tasks::Scheduler* scheduler);
    ~AsyncCustomDnsResolverWrapper() override;

    pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) override;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const vek::objptr_t<ICustomDnsResolver> m_resolver;
    const vek::objptr_t<vek::IThreadPool> m_pool;
    const vek::CancellationSource m_cancellation;
};

}  // namespace wirehub::http_client
