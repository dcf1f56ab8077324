#pragma once

#include "http/engine/request/tls_stage.h"

namespace wirehub::http::engine {

/// Decides whether a pass goes over HTTP/2, in which case it sets the request's router. The first request to a server
/// connects for all; those that come meanwhile wait for it.
class Http2Stage {
public:
    Http2Stage(RequestContext& request, TlsStage& tls) noexcept
        : m_request(request), m_tracer(request.tracerRef), m_tls(tls) {}

    /// The first step of a pass. True when a session is ready; otherwise the request goes on to connect.
    tasks::Async<bool> SelectHttp2Session(const ProxyList& proxies);

    /// Whether the request connects for a pending router, and so offers "h2".
    bool IsConnecting() const noexcept;

    /// Once the connection has reached the server: hands it to the router when the server has selected "h2".
    void ChooseProtocol();

    /// Gives the router back. Those who wait for this request's connection learn `result`.
    void ReleaseRouter(vek::result_t result);

    /// Whether the last pass used a session that another request had set up.
    bool RodeOnExistingSession() const noexcept { return m_reused; }

private:
    bool WantsHttp2() const noexcept;
    Http2SessionKey MakeKey(const ProxyList& proxies) const;
    void TakeRouter(const ProxyList& proxies);

    /// False when the request that was connecting has given up, so that another must try.
    tasks::Async<bool> WaitForPendingRouter();

    RequestContext& m_request;
    const vek::TracerRef m_tracer;
    TlsStage& m_tls;
    std::shared_ptr<Http2SessionCache::Entry> m_entry;
    bool m_madeRouter = false;
    bool m_reused = false;
};

}  // namespace wirehub::http::engine
