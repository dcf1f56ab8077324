#pragma once

#include <vek/service_locator.h>

#include "http/engine/http_response.h"
#include "http/engine/request_parameters.h"
#include "http/engine/transport_config.h"

namespace wirehub::http::engine {

struct ClientResources;
struct ClientServices;

/// Starts requests under one configuration, over resources that it may share with others of its kind.
/// Called from any thread; the requests run on the resources' scheduler, and may outlive it.
class HttpClientBase {
public:
    /// Throws for TLS settings that cannot be understood, kInvalidArgument when the configuration relies on a trust
    /// service that is missing, and the locator's result when it asks for revocation checks and there is no checker.
    HttpClientBase(vek::IServiceLocator* locator, vek::ITracer* tracer, const HttpTransportConfig& config,
                   std::shared_ptr<ClientResources> resources);
    HttpClientBase(const HttpClientBase&) = delete;
    HttpClientBase& operator=(const HttpClientBase&) = delete;
    ~HttpClientBase();

    /// The task, on the client's scheduler, gives the response as soon as its head has arrived, or fails with a
    /// vek::ResultCodeException; a bad request too is reported there. The request traces to `tracer` when one is given.
    pplx::task<HttpResponsePtr> Request(HttpRequestParameters parameters, const vek::CancellationToken& token,
                                        vek::ITracer* tracer = nullptr) const;

private:
    const std::shared_ptr<const ClientServices> m_services;
};

}  // namespace wirehub::http::engine
