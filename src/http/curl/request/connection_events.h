#pragma once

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

    /// Starts an attempt.
    void Configure(CurlHandles& curl);

    void OnHandshakeDone();
    void OnConnected(const char* serverIp, int serverPort, const char* localIp, int localPort);

    /// Until the next attempt, no new connection: the transfer fails to connect. libcurl 7.88 sends a request that an
    /// HTTP/2 server has refused again on a new connection, at once and up to five times, and closes the connection
    /// that refused it even though its limit of streams may rise; the request goes again after a pause instead.
    void OpenNoMoreConnections() noexcept { m_opensConnections = false; }

    /// Whether the transfer has wanted a new connection since OpenNoMoreConnections.
    bool HasBeenDeniedAConnection() const noexcept { return m_deniedAConnection; }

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
    bool m_opensConnections = true;
    bool m_deniedAConnection = false;
};

}  // namespace wirehub::http_client
