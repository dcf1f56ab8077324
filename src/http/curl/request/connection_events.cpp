#include "http/curl/request/connection_events.h"

#include <netinet/in.h>

#include <algorithm>

#include "http/common/statistics.h"
#include "vek/error/guard.h"
#include "vek/network/address_text.h"

namespace wirehub::http_client {
namespace {

using vek::network::IpEndpoint;

IpEndpoint ParseEndpoint(vek::string_view_t ip, int port) noexcept {
    const auto address = vek::network::ParseIpAddress(ip);
    return address ? IpEndpoint{.address = *address, .port = static_cast<std::uint16_t>(port)} : IpEndpoint();
}

}  // namespace

ConnectionEvents::ConnectionEvents(const RequestLog& log, IHttpConnectionObserver* observer,
                                   const RequestTarget& target, const ProxyChoice& proxy) noexcept
    : m_log(log),
      m_observer(observer),
      m_extendedObserver(vek::TryQueryInterface<IHttpConnectionObserver2>(observer)),
      m_target(target),
      m_proxy(proxy) {}

void ConnectionEvents::Configure(CurlHandles& curl, std::function<bool()> mayConnect) {
    m_easy = curl.Easy();
    m_server = {};
    m_openedSockets.clear();
    m_mayConnect = std::move(mayConnect);
    m_deniedAConnection = false;
    curl.Set(CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl.Set(CURLOPT_OPENSOCKETDATA, this);
}

curl_socket_t ConnectionEvents::OnOpenSocket(void* self, curlsocktype, curl_sockaddr* address) noexcept {
    ConnectionEvents& events = *static_cast<ConnectionEvents*>(self);
    if (!events.m_mayConnect()) {
        TRACE_REQUEST(INFO, events.m_log) << " the transfer may open no connection now";
        events.m_deniedAConnection = true;
        return CURL_SOCKET_BAD;
    }
    events.OnCurlOpenSocket(*address);
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        vek::Guard(events.m_log.tracer, kTag, [&] { events.m_openedSockets.push_back(socket); });
    return socket;
}

curl_socket_t ConnectionEvents::SocketOf(const ConnectionEnds& ends) const noexcept {
    const auto socket =
        std::ranges::find_if(m_openedSockets, [&](curl_socket_t opened) { return Joins(opened, ends); });
    return socket != m_openedSockets.end() ? *socket : CURL_SOCKET_BAD;
}

void ConnectionEvents::OnCurlOpenSocket(const curl_sockaddr& address) {
    TRACE_REQUEST(INFO, m_log) << " OnCurlOpenSocket";
    m_server = {};
    if (address.family == AF_INET) {
        const std::uint32_t ipv4 = ntohl(std::bit_cast<sockaddr_in>(address.addr).sin_addr.s_addr);
        m_server = {.address = vek::network::IpAddress::FromIpv4(ipv4), .port = m_target.Origin().Port()};
    }
    if (!m_observer)
        return;
    const ConnectionInfo connection = MakeConnectionInfo(m_server);
    TRACE_REQUEST(INFO, m_log) << " <- HandleConnectionEvent Connecting " << connection;
    ForwardConnectionEvent(ConnectionState::kConnecting, {connection});
}

void ConnectionEvents::OnHandshakeDone() {
    if (!m_observer)
        return;
    const ConnectionInfo connection = MakeConnectionInfo();
    TRACE_REQUEST(INFO, m_log) << " <- HandleConnectionEvent TlsHandshakeDone " << connection;
    ForwardConnectionEvent(ConnectionState::kTlsHandshakeDone, {connection});
}

void ConnectionEvents::OnConnected(const char* serverIp, int serverPort, const char* localIp, int localPort) {
    TRACE_REQUEST(INFO, m_log) << " OnPrerequestCallback primaryIp " << serverIp << ':' << serverPort << " localIp "
                               << localIp << ": " << localPort;
    if (!m_extendedObserver)
        return;
    const ConnectionInfo2 connection{MakeConnectionInfo(ParseEndpoint(serverIp, serverPort)),
                                     ParseEndpoint(localIp, localPort)};
    TRACE_REQUEST(INFO, m_log) << " <- HandleConnectionEvent Connected! " << connection << " localEndpoint "
                               << connection.localEndpoint;
    ForwardConnectionEvent(ConnectionState::kConnected, connection);
}

void ConnectionEvents::OnTransferEnded() noexcept {
    ServerEndpoint();
    m_easy = nullptr;
}

const IpEndpoint& ConnectionEvents::ServerEndpoint() noexcept {
    // libcurl knows which of the sockets that it opened has won, and the peer of a connection that it has reused.
    if (m_easy) {
        if (const IpEndpoint peer = ParseEndpoint(GetCurlText(m_easy, CURLINFO_PRIMARY_IP), m_target.Origin().Port());
            !peer.IsEmpty())
            m_server = peer.address.IsIpv4() ? peer : IpEndpoint();
    }
    return m_server;
}

ConnectionInfo ConnectionEvents::MakeConnectionInfo(const IpEndpoint& endpoint) const noexcept {
    ConnectionInfo connection{.endpoint = endpoint};
    if (m_target.IsParsed())
        connection.host = m_target.Origin().Host();
    if (!m_proxy.IsDirect())
        connection.proxy = {m_proxy.address, m_proxy.port};
    return connection;
}

void ConnectionEvents::ForwardConnectionEvent(ConnectionState state, const ConnectionInfo2& connection) noexcept {
    vek::Guard(m_log.tracer, kTag, [&] {
        return m_extendedObserver ? m_extendedObserver->HandleConnectionEvent(state, connection)
                                  : m_observer->HandleConnectionEvent(state, connection);
    });
}

}  // namespace wirehub::http_client
