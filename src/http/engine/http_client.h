#pragma once

#include "http/engine/http_client_base.h"

namespace wirehub::http::engine {

/// A client of the module's own HTTP stack, with connections of its own. Called from any thread; its requests run on
/// the scheduler's. The last release cancels them and waits for their end, so that thread must still be running.
class HttpClient final : public vek::Implements<vek::IObject> {
public:
    /// Throws as HttpClientBase does.
    HttpClient(vek::IServiceLocator* locator, tasks::Scheduler& scheduler, const HttpTransportConfig& config);
    ~HttpClient() override;

    /// See HttpClientBase::Request.
    pplx::task<HttpResponsePtr> Request(HttpRequestParameters parameters, const vek::CancellationToken& token = {},
                                        vek::ITracer* tracer = nullptr) const {
        return m_base.Request(std::move(parameters), token, tracer);
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const std::shared_ptr<ClientResources> m_resources;
    const HttpClientBase m_base;
};

}  // namespace wirehub::http::engine
