#pragma once

#include <functional>

#include "http/curl/processor/connection_sockets.h"
#include "http/curl/request/proxy_choice.h"
#include "http/curl/request/request_target.h"

namespace wirehub::http_client {

/// Follows the connection of a request and tells the host's observer, on the processing thread.
class ConnectionEvents {
public:
    /// `proxy` is the choice of whichever attempt is running. `observer` may be null.
    ConnectionEvents(const RequestLog& log, IHttpConnectionObserver* observer, const RequestTarget& target,
                     const ProxyChoice& proxy) noexcept;

    /// Starts an attempt, whose transfer opens a connection only when `mayConnect` says so.
    void Configure(CurlHandles& curl, std::function<bool()> mayConnect);

    void OnHandshakeDone();
    void OnConnected(const char* serverIp, int serverPort, const char* localIp, int localPort);

    /// Whether the transfer has been denied a connection.
    bool WasDeniedAConnection() const noexcept { return m_deniedAConnection; }

    /// Whether the attempt has been given a connection that an earlier transfer used; known once it is connected.
    bool IsReused() const noexcept { return m_openedSockets.empty(); }

    /// The socket that the attempt has opened for the connection between these ends, if any.
    curl_socket_t SocketOf(const ConnectionEnds& ends) const noexcept;

    /// Notes the peer of the transfer, whose handle need not outlive this call.
    void OnTransferEnded() noexcept;

    /// The IPv4 address of the peer, which may be a proxy, with the URL's port; empty for IPv6.
    const vek::network::IpEndpoint& ServerEndpoint() noexcept;

    ConnectionInfo MakeConnectionInfo(const vek::network::IpEndpoint& endpoint = {}) const noexcept;

private:
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept;
    void OnCurlOpenSocket(const curl_sockaddr& address);
    void ForwardConnectionEvent(ConnectionState state, const ConnectionInfo2& connection) noexcept;

    const RequestLog m_log;
    IHttpConnectionObserver* const m_observer;
    const vek::objptr_t<IHttpConnectionObserver2> m_extendedObserver;
    const RequestTarget& m_target;
    const ProxyChoice& m_proxy;

    CURL* m_easy = nullptr;
    vek::network::IpEndpoint m_server;
    std::vector<curl_socket_t> m_openedSockets;  ///< Some may have been closed since.
    std::function<bool()> m_mayConnect;
    bool m_deniedAConnection = false;
};

}  // namespace wirehub::http_client
