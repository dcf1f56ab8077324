#pragma once

#include "http/engine/connection/tcp_connection_pool.h"
#include "tasks/deadline.h"

namespace wirehub::http::engine {

/// Gets one connection to a host: an idle one to any of its addresses, else a new one to the first that answers.
/// It lives for that one step, on the scheduler's thread, and borrows what it is given.
class ConnectionContext {
public:
    struct Target {
        vek::string_view_t host;
        std::uint16_t port = 0;

        /// For https. An idle connection has its TLS, and its tunnel, already; a new one is plain TCP.
        std::optional<TlsTarget> tls;

        /// Counts from the construction, for all addresses together.
        tasks::TimeoutMs timeout;

        /// Called before each attempt; may be empty.
        std::function<void(const vek::network::IpEndpoint&)> onConnecting;
    };

    ConnectionContext(vek::ITracer* tracer, tasks::Scheduler& scheduler, TcpConnectionPool& pool, Target target,
                      vek::CancellationToken token);
    ~ConnectionContext();

    /// Fails with kCouldntConnect or kOperationCancelled.
    tasks::Async<vek::objptr_t<TcpSocket>> Connect(std::span<const vek::network::IpAddress> addresses);

private:
    vek::objptr_t<TcpSocket> FindInPool(std::span<const vek::network::IpAddress> addresses);
    tasks::TimeoutMs AttemptTimeout(std::size_t index, std::size_t count) const noexcept;

    /// Null when the attempt has failed.
    tasks::Async<vek::objptr_t<TcpSocket>> Attempt(vek::network::IpAddress address, tasks::TimeoutMs timeout);

    const char* Scheme() const noexcept { return m_target.tls ? "https" : "http"; }

    vek::ITracer* const m_tracer;
    tasks::Scheduler& m_scheduler;
    TcpConnectionPool& m_pool;
    const Target m_target;
    const vek::CancellationToken m_token;
    const tasks::Clock::time_point m_deadline;
};

}  // namespace wirehub::http::engine
