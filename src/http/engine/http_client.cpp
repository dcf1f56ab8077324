#include "http/engine/http_client.h"

#include "http/engine/client_resources.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

HttpClient::HttpClient(vek::IServiceLocator* locator, tasks::Scheduler& scheduler, const HttpTransportConfig& config)
    : m_tracer(vek::MakePrefixedTracer(vek::TryGetInterface<vek::ITracer>(locator), "httpcli ppl")),
      m_resources(std::make_shared<ClientResources>(m_tracer.get(), scheduler, config)),
      m_base(locator, m_tracer.get(), config, m_resources) {
    VEK_TRACE_INFO(m_tracer) << "Http client " << this;
}

HttpClient::~HttpClient() {
    VEK_TRACE_INFO(m_tracer) << "~Http client { " << this;
    m_resources->Shutdown();
    VEK_TRACE_INFO(m_tracer) << "~Http client } " << this;
}

}  // namespace wirehub::http::engine
