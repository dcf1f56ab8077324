#include "http/curl/processor/processor_facade.h"

#include "http/curl/processor/thread_pool_facade.h"
#include "vek/error/check.h"
#include "vek/scope_exit.h"

namespace wirehub::http_client {
namespace {

constexpr std::uint32_t kProcessorThreads = 2;

}  // namespace

HttpProcessorFacade::HttpProcessorFacade(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                         ImpersonationStrategy strategy, std::uint32_t maximumConnections)
    : m_tracer(tracer),
      m_strategy(strategy),
      m_globalInit(tracer),
      m_processor(vek::MakeObject<AsyncHttpRequestProcessor>(locator, strategy, maximumConnections)),
      m_pool(CreateCryptoThreadPool(locator, tracer, kProcessorThreads)) {
    vek::ScopeExit shutDown([this] { m_pool->Shutdown(); });
    VEK_CHECK_RESULT(m_pool->AddTask(m_processor.get(), nullptr));
    shutDown.Dismiss();
}

HttpProcessorFacade::~HttpProcessorFacade() {
    VEK_TRACE_INFO(m_tracer) << kTag << "~HttpProcessorFacade {";
    m_processor->Stop();
    m_pool->Shutdown();
    VEK_TRACE_INFO(m_tracer) << kTag << "~HttpProcessorFacade }";
}

}  // namespace wirehub::http_client
