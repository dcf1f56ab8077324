/*
 * Finds or makes one connected socket for a target. Connect first looks in the pool under every
 * address, then dials the addresses one at a time until one answers. AttemptTimeout shares out
 * what is left before the common deadline, and Attempt turns a failed connect into null so that
 * the loop can go on. Cancelling m_token ends the whole, whereas a time-out ends one attempt.
 */
#include "http/engine/connection/connection_context.h"

#include <wirehub/http_result.h>

#include "tasks/scoped_timeout.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"

namespace wirehub::http::engine {

using vek::network::IpAddress;
using vek::network::IpEndpoint;

ConnectionContext::ConnectionContext(vek::ITracer* tracer, tasks::Scheduler& scheduler, TcpConnectionPool& pool,
                                     Target target, vek::CancellationToken token)
    : m_tracer(tracer),
      m_scheduler(scheduler),
      m_pool(pool),
      m_target(std::move(target)),
      m_token(std::move(token)),
      m_deadline(tasks::MakeDeadline(m_target.timeout.value_or(0))) {
    VEK_TRACE_INFO(m_tracer) << "ConnectionContext for " << Scheme() << ' ' << m_target.host << ':' << m_target.port
                             << " timeout " << m_target.timeout.value_or(0);
}

ConnectionContext::~ConnectionContext() {
    VEK_TRACE_INFO(m_tracer) << "~ConnectionContext for " << Scheme() << ' ' << m_target.host << ':' << m_target.port;
}

tasks::Async<vek::objptr_t<TcpSocket>> ConnectionContext::Connect(std::span<const IpAddress> addresses) {
    VEK_TRACE_INFO(m_tracer) << "Trying to connect to " << addresses.size();
    VEK_REQUIRE(!m_token.IsCancellationRequested(), vek::kOperationCancelled);
    // The whole list is searched before any dialling, so an idle connection to the last address is
    // preferred to a new one to the first.
    vek::objptr_t<TcpSocket> socket = FindInPool(addresses);
    for (std::size_t index = 0; !socket; ++index) {
        // Attempt returns null for a cancelled connect too. Without this test, which comes before
        // the one for the end of the list, a cancellation during the last attempt would be
        // reported as kCouldntConnect.
        if (m_token.IsCancellationRequested()) {
            VEK_TRACE_ERROR(m_tracer) << "Operation cancelled";
            VEK_THROW(vek::kOperationCancelled);
        }
        // An empty list gets here at once, as FindInPool finds nothing for it.
        if (index == addresses.size()) {
            VEK_TRACE_ERROR(m_tracer) << "No more ip address to process";
            VEK_THROW(kCouldntConnect);
        }
        socket = co_await Attempt(addresses[index], AttemptTimeout(index, addresses.size()));
    }
    co_return socket;
}

vek::objptr_t<TcpSocket> ConnectionContext::FindInPool(std::span<const IpAddress> addresses) {
    // Only the address changes from one lookup to the next; the TLS target and the port must match
    // for all.
    ConnectionKey key{.tls = m_target.tls, .endpoint{.port = m_target.port}};
    for (const IpAddress& address : addresses) {
        key.endpoint.address = address;
        if (vek::objptr_t<TcpSocket> socket = m_pool.TryAcquire(key)) {
            VEK_TRACE_INFO(m_tracer) << "AsyncConnect: using connection from cache host '" << m_target.host
                                     << "' endpoint " << key.endpoint;
            return socket;
        }
    }
    VEK_TRACE_INFO(m_tracer) << "AsyncConnect: connection was not found in connection cache '" << m_target.host << "' "
                             << m_target.port;
    return nullptr;
}

tasks::TimeoutMs ConnectionContext::AttemptTimeout(std::size_t index, std::size_t count) const noexcept {
    // Without a time-out m_deadline was made from 0 and means nothing, so it must not be read
    // below.
    if (!m_target.timeout || count == 1)
        return m_target.timeout;
    // Rounded up, so that the last attempt does not give up just before the request's own time-out is due.
    const std::uint64_t left = tasks::RemainingMs(m_deadline);
    // With 8000 ms and three silent addresses the attempts get about 4000, 2000 and 2001 ms.
    // Halving keeps time for the later addresses while favouring the earlier ones.
    return index + 1 == count ? left + 1 : left / 2;
}

tasks::Async<vek::objptr_t<TcpSocket>> ConnectionContext::Attempt(IpAddress address, tasks::TimeoutMs timeout) {
    const IpEndpoint endpoint{.address = address, .port = m_target.port};
    VEK_TRACE_INFO(m_tracer) << "Trying to connect to host " << m_target.host << " endpoint " << endpoint;
    if (m_target.onConnecting)
        m_target.onConnecting(endpoint);

    // The time-out cancels this source and not m_token, so the next address can still be tried;
    // cancelling m_token reaches the attempt through it.
    const vek::CancellationSource attempt(m_token);
    const vek::CancellationToken token = attempt.GetToken();
    const tasks::ScopedTimeout limit(m_scheduler, attempt, m_tracer, timeout);
    // The socket may outlive this context in the pool, so it gets the pool's tracer and not
    // m_tracer, which is only borrowed.
    const auto socket = vek::MakeObject<TcpSocket>(m_pool.ClientTracer(), m_scheduler);
    VEK_TRACE_INFO(m_tracer) << "AsyncConnect: creating new connection host '" << m_target.host << "' endpoint "
                             << endpoint;
    try {
        co_await socket->AsyncConnect(endpoint, token);
    } catch (const vek::exception&) {
        // Refusal, time-out and cancellation all end here as a trace record and null. Connect
        // tells cancellation apart by testing m_token.
        vek::ManageException(m_tracer);
        co_return nullptr;
    }
    VEK_TRACE_INFO(m_tracer) << "Successfully connected to " << address;
    co_return socket;
}

}  // namespace wirehub::http::engine
