#pragma once

#include <openssl/types.h>
#include <vek/cancellation.h>

#include "crypto/handles.h"
#include "http/engine/connection/connection_key.h"
#include "tasks/async.h"
#include "tasks/held_post.h"
#include "tasks/scheduler.h"

namespace wirehub::http::engine {

/// One TCP connection, with TLS on top once it is upgraded.
///
/// It is used on its scheduler's thread, with at most one read and one write pending, by a holder who keeps it alive
/// until they end. Cancelling the token of a pending operation closes the socket and fails the operation with
/// kOperationCancelled; every other failure is a BoostErrorCodeException.
class TcpSocket final : public vek::Implements<vek::IObject> {
public:
    TcpSocket(vek::ITracer* tracer, tasks::Scheduler& scheduler);
    ~TcpSocket() override;

    /// Fails with kCouldntConnect.
    tasks::Async<> AsyncConnect(const vek::network::IpEndpoint& endpoint, const vek::CancellationToken& token);

    /// `context`, when given, is one that nothing has used; otherwise the stream makes its own.
    void UpgradeToSsl(TlsTarget target, crypto::SslContextPtr context,
                      const std::function<void(SSL_CTX*)>& setUpContext,
                      const std::function<void(SSL*)>& setUpConnection);

    /// Fails with kSslConnectError. A handshake that a callback has suspended goes on with the next call.
    tasks::Async<> AsyncHandshake(const vek::CancellationToken& token);

    /// Reads at least one byte. Fails with kUnexpectedNetworkError, at the end of the stream too.
    tasks::Async<std::size_t> AsyncRead(std::span<std::uint8_t> buffer, const vek::CancellationToken& token);

    /// Writes every byte. Fails with kUnexpectedNetworkError.
    tasks::Async<> AsyncWrite(vek::bytes_view_t bytes, const vek::CancellationToken& token);

    /// Pending operations fail.
    void Close() noexcept;

    bool IsOpen() const noexcept { return !m_closed; }
    bool IsSsl() const noexcept { return m_key.tls.has_value(); }
    const ConnectionKey& GetKey() const noexcept { return m_key; }
    const vek::network::IpEndpoint& GetRemoteEndpoint() const noexcept { return m_key.endpoint; }
    const vek::network::IpEndpoint& GetLocalEndpoint() const noexcept { return m_localEndpoint; }

    /// Whether bytes have come from the network that no read has taken yet.
    bool HasBufferedInput() const noexcept;

    /// Whether nothing at all, not even the end of the stream, waits to be read. An idle connection that is not quiet
    /// has been closed by its peer, or carries an answer to no request of ours.
    bool IsQuiet() const noexcept;

    /// The protocol that ALPN selected, or an empty text.
    vek::string_view_t GetAlpnProtocol() const noexcept;

    /// Whether the connection is fit for another request.
    bool GetKeepAlive() const noexcept { return m_keepAlive; }
    void SetKeepAlive(bool keepAlive) noexcept { m_keepAlive = keepAlive; }

    /// Whether it has carried a request before, so that the peer may have closed it since.
    bool WasReused() const noexcept { return m_reused; }
    void MarkReused() noexcept { m_reused = true; }

private:
    class Channel;

    void SetOptions();

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const std::unique_ptr<Channel> m_channel;
    ConnectionKey m_key;
    vek::network::IpEndpoint m_localEndpoint;
    bool m_closed = false;
    bool m_keepAlive = false;
    bool m_reused = false;
    /// A cancellation closes the socket through it, on the socket's thread, which must not fail for want of memory.
    tasks::HeldCall<TcpSocket, &TcpSocket::Close> m_closeOnThread{*this};
};

}  // namespace wirehub::http::engine
