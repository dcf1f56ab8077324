#pragma once

#include <vek/service_locator.h>
#include <wirehub/http_client_deprecated.h>

#include "http/engine/transport_config.h"
#include "http/service/engine/callback_proxy.h"
#include "tasks/scheduler.h"

namespace wirehub::http_client {

/// Leads the engine's calls to the callbacks of a client's host, and lets go of them all when it is destroyed.
/// What a callback throws never reaches the engine.
class HostCallbacks {
public:
    explicit HostCallbacks(vek::ITracer* tracer) noexcept : m_tracer(tracer) {}
    HostCallbacks(const HostCallbacks&) = delete;
    HostCallbacks& operator=(const HostCallbacks&) = delete;
    ~HostCallbacks() { Detach(); }

    /// Puts the observer, the resolver and the certificate handler of `config` into `transport`.
    void Install(vek::IServiceLocator* locator, tasks::Scheduler& scheduler, const HttpClientConfig& config,
                 http::engine::HttpTransportConfig& transport);

    void Detach() noexcept;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    std::vector<std::function<void()>> m_detachers;
};

/// The engine's way to a certificate handler of the deprecated form, which is told of `client`.
tls::CertificatesHandler MakeCertificatesHandler(vek::ITracer* tracer, IHttpClient* client,
                                                 std::shared_ptr<CallbackProxy<IHttpsCertificateHandler>> proxy);

}  // namespace wirehub::http_client
