#pragma once

#include "http/curl/processor/global_init.h"
#include "http/curl/processor/request_processor.h"
#include "http/curl/tls/context_slot.h"

namespace wirehub::http_client {

/// libcurl for one factory: initialised, and with a processing thread that runs from construction to destruction.
class HttpProcessorFacade {
public:
    HttpProcessorFacade(vek::IServiceLocator* locator, vek::ITracer* tracer, ImpersonationStrategy strategy,
                        std::uint32_t maximumConnections = kUnlimitedConnections);
    ~HttpProcessorFacade();

    AsyncHttpRequestProcessor& Processor() const noexcept { return *m_processor; }
    HttpGlobalInit& GlobalInit() noexcept { return m_globalInit; }
    ImpersonationStrategy GetImpersonationStrategy() const noexcept { return m_strategy; }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const ImpersonationStrategy m_strategy;
    HttpGlobalInit m_globalInit;
    const SslExDataIndexHolder m_contextSlot;
    const vek::objptr_t<AsyncHttpRequestProcessor> m_processor;
    const vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::http_client
