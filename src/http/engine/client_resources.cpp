#include "http/engine/client_resources.h"

namespace wirehub::http::engine {

ClientResources::ClientResources(vek::ITracer* clientTracer, tasks::Scheduler& clientScheduler,
                                 const HttpTransportConfig& config)
    : tracer(clientTracer),
      scheduler(&clientScheduler),
      pool(vek::MakeObject<TcpConnectionPool>(clientTracer, clientScheduler,
                                              config.connectionPoolSettings.m_connectionStaleTimeout)),
      systemResolver(clientTracer, clientScheduler) {}

void ClientResources::Shutdown() {
    requests.CancelAllRequests(tracer.get(), *scheduler);
}

}  // namespace wirehub::http::engine
