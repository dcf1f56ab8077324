#include "http/engine/request/connect_stage.h"

#include "http/engine/connection/connection_context.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

tasks::Async<> ConnectStage::Connect(tasks::TimeoutMs timeout) {
    vek::objptr_t<TcpSocket>& connection = m_request.connection;
    if (connection) {
        VEK_TRACE_INFO(m_tracer) << "Reuse current tcp connection " << connection.get();
        connection->SetKeepAlive(false);
        co_return;
    }

    const CurrentProxy& proxy = m_request.proxy;
    ConnectionContext::Target target{
        .host = m_request.url.HostForHeaders(),
        .port = proxy ? proxy.port : m_request.url.Port(),
        .tls = m_tls.Target(),
        .timeout = timeout,
        .onConnecting = std::bind_front(&ConnectStage::OnConnecting, this),
    };
    ConnectionContext context(m_tracer, m_request.scheduler, *m_request.client->resources->pool, std::move(target),
                              m_request.token);
    const vek::string_view_t hostToResolve = proxy ? vek::string_view_t(proxy.host) : m_request.url.Host();
    const AddressList addresses = co_await m_resolve.Resolve(hostToResolve);

    const auto measurement = proxy ? HttpRequestTimings::kProxyConnect : HttpRequestTimings::kServerConnect;
    m_request.timings.StartMeasurement(measurement);
    connection = co_await context.Connect(addresses);
    m_request.timings.StopMeasurement(measurement);
    connection->SetKeepAlive(false);
    m_request.ReportConnectionInfo(ConnectionState::kConnected, connection->GetRemoteEndpoint(),
                                   connection->GetLocalEndpoint());
}

void ConnectStage::OnConnecting(const vek::network::IpEndpoint& endpoint) const {
    m_request.ReportConnectionInfo(ConnectionState::kConnecting, endpoint);
}

void ConnectStage::ReleaseConnection() {
    VEK_TRACE_INFO(m_tracer) << "Release connection " << m_request.connection.get();
    m_tls.Reset();
    if (!m_request.connection)
        return;
    if (m_request.parameters.keepAlive) {
        m_request.client->resources->pool->ReleaseConnection(std::move(m_request.connection));
    } else {
        VEK_TRACE_INFO(m_tracer) << "keep alive is set to false. release connection";
        CloseConnection();
    }
}

void ConnectStage::CloseConnection() noexcept {
    m_tls.Reset();
    if (const vek::objptr_t<TcpSocket> connection = std::move(m_request.connection))
        connection->Close();
}

bool ConnectStage::ProcessDeadConnection() {
    m_request.StopTransferMeasurement();
    if (m_request.token.IsCancellationRequested()) {
        VEK_TRACE_INFO(m_tracer) << "processing dead connection: request was cancelled";
        return false;
    }
    if (!m_request.connection || !m_request.connection->WasReused())
        return false;
    if (!m_request.connectTimer.Resume()) {
        VEK_TRACE_INFO(m_tracer) << "reused connection seems to be dead. could not create new connection. no connect "
                                    "timeout left: requestTime "
                                 << m_request.connectTimer.ElapsedMs();
        return false;
    }
    VEK_TRACE_INFO(m_tracer) << "reused connection seems to be dead. close it and repeat. resuming connection timeout";
    m_request.StopTransport();
    CloseConnection();
    return true;
}

}  // namespace wirehub::http::engine
