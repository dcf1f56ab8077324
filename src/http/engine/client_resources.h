#pragma once

#include "http/engine/auth/login_threads.h"
#include "http/engine/connection/system_dns_resolver.h"
#include "http/engine/connection/tcp_connection_pool.h"
#include "http/engine/connection/tls_context_reserve.h"
#include "http/engine/http2/http2_session_cache.h"
#include "http/engine/request_registry.h"
#include "http/engine/transport/spare_blocks.h"
#include "http/engine/transport_config.h"

namespace wirehub::http::engine {

/// What the requests of a client share, whichever HttpClientBase starts them. Each request keeps it alive; whoever
/// makes it calls Shutdown before letting go of it and of the scheduler's thread.
struct ClientResources {
    ClientResources(vek::ITracer* clientTracer, tasks::Scheduler& clientScheduler, const HttpTransportConfig& config);

    /// Cancels the requests, closes the HTTP/2 sessions and, off the scheduler's thread, waits for their end.
    void Shutdown();

    const vek::objptr_t<vek::ITracer> tracer;
    const vek::objptr_t<tasks::Scheduler> scheduler;
    const crypto::CryptoSslLoader::Reference loader;
    const vek::objptr_t<TcpConnectionPool> pool;
    const vek::objptr_t<Http2SessionCache> http2Sessions;
    SystemDnsResolver systemResolver;
    TlsContextReserve tlsContexts{*scheduler};
    LoginThreads loginThreads{tracer.get(), *scheduler};
    RequestRegistry requests;
    SpareBlocks receiveBlocks;
};

}  // namespace wirehub::http::engine
