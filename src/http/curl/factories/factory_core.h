#pragma once

#include "http/curl/client/client_context.h"
#include "http/curl/processor/processor_facade.h"
#include "http/curl/processor/thread_pool_facade.h"

namespace wirehub::http_client {

/// What a factory that makes clients itself lends to them: a processing thread with its connections, a thread pool and
/// the host's DNS client.
class FactoryCore {
public:
    FactoryCore(vek::IServiceLocator* locator, ImpersonationStrategy strategy,
                std::uint32_t maximumConnections = kUnlimitedConnections);

    void Construct(const HttpClientFactorySettings& settings) noexcept;

    /// `factory` owns this object.
    ClientServices MakeClientServices(vek::IObject* factory) { return {factory, m_curl, m_threadPool}; }

    const vek::ServiceLocatorHolder& Host() const noexcept { return m_host; }
    IHostResolver2* DnsClient() const noexcept { return m_dnsClient.get(); }

    /// Whether each client must find the DNS client in the locator.
    bool LeavesDnsToLocator() const noexcept { return m_leavesDnsToLocator; }

private:
    const vek::ServiceLocatorHolder m_host;
    HttpProcessorFacade m_curl;
    ThreadPoolFacade m_threadPool;
    vek::objptr_t<IHostResolver2> m_dnsClient;
    bool m_leavesDnsToLocator = false;
};

}  // namespace wirehub::http_client
