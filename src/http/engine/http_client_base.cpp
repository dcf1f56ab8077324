#include "http/engine/http_client_base.h"

#include "http/engine/request/http_request_impl.h"
#include "tasks/task.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

HttpClientBase::HttpClientBase(vek::IServiceLocator* locator, vek::ITracer* tracer, const HttpTransportConfig& config,
                               std::shared_ptr<ClientResources> resources)
    : m_services(std::make_shared<const ClientServices>(locator, tracer, config, std::move(resources))) {}

HttpClientBase::~HttpClientBase() {
    VEK_TRACE_INFO(m_services->tracer) << "~Http client base " << m_services.get();
}

pplx::task<HttpResponsePtr> HttpClientBase::Request(HttpRequestParameters parameters,
                                                    const vek::CancellationToken& token, vek::ITracer* tracer) const {
    const tasks::TaskScheduler& scheduler = m_services->resources->scheduler->GetScheduler();
    if (token.IsCancellationRequested())
        return tasks::TaskFromResultCode<HttpResponsePtr>(vek::kOperationCancelled, scheduler);
    try {
        const auto request = std::make_shared<HttpRequestImpl>(m_services, std::move(parameters), token, tracer);
        VEK_TRACE_INFO(m_services->tracer)
            << "Http client " << m_services.get() << " added new HttpRequestImpl " << request.get();
        return request->Start();
    } catch (...) {
        return tasks::TaskFromResultCode<HttpResponsePtr>(vek::ManageException(m_services->tracer), scheduler);
    }
}

}  // namespace wirehub::http::engine
