#pragma once

#include "http/engine/request/resolve_stage.h"
#include "http/engine/request/tls_stage.h"

namespace wirehub::http::engine {

/// Gets the request its connection, to the current proxy or else to the server, and takes it away again.
class ConnectStage {
public:
    ConnectStage(RequestContext& request, ResolveStage& resolve, TlsStage& tls) noexcept
        : m_request(request), m_tracer(request.tracerRef), m_resolve(resolve), m_tls(tls) {}

    /// A connection that is held already stays. It counts as unfit for reuse until an exchange on it has ended well.
    tasks::Async<> Connect(tasks::TimeoutMs timeout);

    /// Offers the connection to the pool, or closes it when the request wants no keep-alive.
    void ReleaseConnection();
    void CloseConnection() noexcept;

    /// After an attempt has failed: whether it may have met an idle connection that the peer had closed, and there is
    /// time to repeat it. The connection is then gone.
    bool ProcessDeadConnection();

private:
    void OnConnecting(const vek::network::IpEndpoint& endpoint) const;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    ResolveStage& m_resolve;
    TlsStage& m_tls;
};

}  // namespace wirehub::http::engine
