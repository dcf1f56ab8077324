#include "http/engine/client_resources.h"

namespace wirehub::http::engine {

ClientResources::ClientResources(vek::ITracer* clientTracer, tasks::Scheduler& clientScheduler,
                                 const HttpTransportConfig& config)
    : tracer(clientTracer),
      scheduler(&clientScheduler),
      pool(vek::MakeObject<TcpConnectionPool>(clientTracer, clientScheduler,
                                              config.connectionPoolSettings.m_connectionStaleTimeout)),
      http2Sessions(vek::MakeObject<Http2SessionCache>(clientTracer, clientScheduler, config.internalReceiveBufferSize,
                                                       config.connectionPoolSettings.m_connectionStaleTimeout)),
      systemResolver(clientTracer, clientScheduler) {}

void ClientResources::Shutdown() {
    // Otherwise each request that waits for a pending session would take over from the one cancelled before it.
    http2Sessions->Stop();
    requests.CancelAllRequests(tracer.get(), *scheduler);
    loginThreads.Shutdown();
    http2Sessions->ClearCache();
}

}  // namespace wirehub::http::engine
