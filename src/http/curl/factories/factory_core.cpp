/*
 * Sets up what a factory lends to its clients and settles where their DNS client comes from.
 * Construct either looks it up once for the whole factory or records that each client must look
 * for itself.
 */
#include "http/curl/factories/factory_core.h"

namespace wirehub::http_client {

// Both facades are handed the tracer of m_host, so m_host must stay declared before them.
FactoryCore::FactoryCore(vek::IServiceLocator* locator, ImpersonationStrategy strategy,
                         std::uint32_t maximumConnections)
    : m_host(locator),
      m_curl(locator, m_host.Tracer(), strategy, maximumConnections),
      m_threadPool(locator, m_host.Tracer()) {}

void FactoryCore::Construct(const HttpClientFactorySettings& settings) noexcept {
    m_leavesDnsToLocator = settings.useSystemDnsResolver == SystemDnsResolverStrategy::kDontUseSystemDnsResolver;
    if (m_leavesDnsToLocator) {
        VEK_TRACE_NOTICE(m_host.Tracer())
            << kTag << "Construct::dns_client is not used. HttpClientFactorySettings::useSystemDnsResolver is "
            << settings.useSystemDnsResolver;
        return;
    }
    // A host without the interface is no error: DnsClient() then returns null, and the calling
    // factory decides what that means.
    m_dnsClient = vek::TryGetInterface<IHostResolver2>(m_host.Locator());
    VEK_TRACE_NOTICE(m_host.Tracer()) << kTag << "Construct::dns_client is "
                                      << (m_dnsClient ? "used" : "not used (no interface)");
}

}  // namespace wirehub::http_client
