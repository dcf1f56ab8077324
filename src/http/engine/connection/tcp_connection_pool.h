#pragma once

#include <map>
#include <mutex>

#include "http/engine/connection/tcp_socket.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http::engine {

/// The idle connections of one client. One that stays idle is closed after one to two intervals.
/// Used on the scheduler's thread; made and released on any.
class TcpConnectionPool final : public vek::Implements<vek::IObject> {
public:
    TcpConnectionPool(vek::ITracer* tracer, tasks::Scheduler& scheduler, std::uint64_t intervalMs);
    ~TcpConnectionPool() override;

    /// The connection that was returned last and is still quiet, or null. Those that are not are closed.
    vek::objptr_t<TcpSocket> TryAcquire(const ConnectionKey& key);

    /// Keeps the connection when it is open and fit for another request.
    void ReleaseConnection(vek::objptr_t<TcpSocket> socket);

    /// For new sockets, which outlive the request that makes them.
    vek::ITracer* ClientTracer() const noexcept { return m_clientTracer.get(); }

private:
    struct Entry {
        std::vector<vek::objptr_t<TcpSocket>> idle;  ///< The oldest first.
        std::size_t lowWater = 0;                    ///< So many have been idle since the last tick.
    };

    /// The timer knows the pool only through this, so it neither keeps the pool alive nor outlives it unawares.
    struct Link {
        std::mutex mutex;
        TcpConnectionPool* pool = nullptr;
    };

    static tasks::Detached Tick(std::shared_ptr<Link> link, tasks::Async<vek::result_t> interval);

    void StartEpochInterval();
    void FreeStaleConnections();

    const vek::objptr_t<vek::ITracer> m_clientTracer;
    const vek::objptr_t<vek::ITracer> m_prefixedTracer;
    /// The same tracer: a request passes the pool with records at levels that are mostly off.
    const vek::TracerRef m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const std::uint64_t m_intervalMs;
    const std::shared_ptr<Link> m_link = std::make_shared<Link>();
    const vek::CancellationSource m_stop;
    std::map<ConnectionKey, Entry> m_entries;
    bool m_timerPending = false;
};

}  // namespace wirehub::http::engine
