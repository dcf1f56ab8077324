/*
 * Keeps idle sockets by connection key and drops those that a whole interval did not need.
 * ReleaseConnection stores a socket and starts the timer if none is pending, TryAcquire takes the
 * newest quiet one, and FreeStaleConnections trims every entry at each tick. The timer's coroutine
 * reaches the pool only through the shared Link, whose pointer the destructor clears, so a late
 * tick finds null.
 */
#include "http/engine/connection/tcp_connection_pool.h"

#include "tasks/timer.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

TcpConnectionPool::TcpConnectionPool(vek::ITracer* tracer, tasks::Scheduler& scheduler, std::uint64_t intervalMs)
    : m_clientTracer(tracer),
      m_prefixedTracer(vek::MakePrefixedTracer(tracer, vek::MakeInstanceTracerName("conn", this))),
      m_tracer(m_prefixedTracer.get()),
      m_scheduler(&scheduler),
      m_intervalMs(intervalMs) {
    m_link->pool = this;
}

TcpConnectionPool::~TcpConnectionPool() {
    VEK_TRACE_DEBUG(m_tracer) << "~TcpConnectionPool {";
    {
        // Waits for a tick that is already inside the pool; later ticks see null. The lock ends
        // before the cancellation below, as a Tick resumed by that on this thread would lock the
        // same mutex again.
        const std::lock_guard lock(m_link->mutex);
        m_link->pool = nullptr;
    }
    m_stop.RequestCancel();

    std::size_t size = 0;
    for (const auto& [key, entry] : m_entries)
        size += entry.idle.size();
    VEK_TRACE_INFO(m_tracer) << "Connection pool size " << size;
    VEK_TRACE_DEBUG(m_tracer) << "~TcpConnectionPool }";
}

vek::objptr_t<TcpSocket> TcpConnectionPool::TryAcquire(const ConnectionKey& key) {
    VEK_TRACE_INFO(m_tracer) << "-> TryAcquire " << key;
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return nullptr;

    Entry& entry = found->second;
    while (!entry.idle.empty()) {
        // Taking from the back reuses the newest socket, so the ones nobody needs gather at the
        // front, where FreeStaleConnections removes them.
        vek::objptr_t<TcpSocket> socket = std::move(entry.idle.back());
        entry.idle.pop_back();
        // Records the fewest sockets idle since the last tick. Without this update the erase at
        // the tick could run past the end.
        entry.lowWater = std::min(entry.lowWater, entry.idle.size());
        if (socket->IsQuiet()) {
            VEK_TRACE_DEBUG(m_tracer) << "Got connection from cache";
            socket->MarkReused();
            return socket;
        }
        // Whatever it holds would be taken for the answer to the next request.
        VEK_TRACE_INFO(m_tracer) << "idle connection was closed or spoken on by the peer";
        socket->Close();
    }
    // An emptied entry stays in the map until the next tick erases it.
    return nullptr;
}

void TcpConnectionPool::ReleaseConnection(vek::objptr_t<TcpSocket> socket) {
    const ConnectionKey& key = socket->GetKey();
    VEK_TRACE_INFO(m_tracer) << "-> ReleaseConnection " << key;
    if (!socket->GetKeepAlive()) {
        VEK_TRACE_INFO(m_tracer) << "connection is dropped (keepalive == false)";
    } else if (!socket->IsOpen()) {
        VEK_TRACE_INFO(m_tracer) << "connection is closed";
    } else {
        m_entries[key].idle.push_back(std::move(socket));
        // One timer serves all entries, so a release during a running interval starts no other.
        if (!m_timerPending)
            StartEpochInterval();
    }
}

void TcpConnectionPool::StartEpochInterval() {
    VEK_TRACE_INFO(m_tracer) << "StartEpochInterval()";
    Tick(m_link, tasks::Delay(m_scheduler, m_intervalMs, m_stop.GetToken()));
    // Set after the start, so if that throws the flag stays false and the next release tries
    // again.
    m_timerPending = true;
}

// Takes the link by value: the coroutine's frame then keeps the mutex alive after the pool is
// gone. The interval's result is ignored, because a cancelled wait finds link->pool already null.
tasks::Detached TcpConnectionPool::Tick(std::shared_ptr<Link> link, tasks::Async<vek::result_t> interval) {
    co_await interval;
    const std::lock_guard lock(link->mutex);
    if (link->pool)
        link->pool->FreeStaleConnections();
}

void TcpConnectionPool::FreeStaleConnections() {
    // Cleared first, since this timer has fired: if no entry is left, the next release must start
    // a new one.
    m_timerPending = false;
    // Every entry ages at every tick: one host that stays busy must not keep the idle sockets of the others open.
    bool keepsConnections = false;
    for (auto next = m_entries.begin(); next != m_entries.end();) {
        VEK_TRACE_INFO(m_tracer) << "FreeStaleConnections()";
        Entry& entry = next->second;
        // The first lowWater sockets were surplus throughout the interval. If 5 were idle, 3 were
        // taken and all came back, lowWater is 2: the 2 at the front go, 3 stay, and the next
        // interval starts with lowWater at 3.
        entry.idle.erase(entry.idle.begin(), entry.idle.begin() + static_cast<std::ptrdiff_t>(entry.lowWater));
        entry.lowWater = entry.idle.size();
        if (entry.idle.empty()) {
            next = m_entries.erase(next);
        } else {
            keepsConnections = true;
            ++next;
        }
    }
    // An empty pool runs no timer.
    if (keepsConnections) {
        VEK_TRACE_INFO(m_tracer) << "RestartTimer()";
        StartEpochInterval();
    }
}

}  // namespace wirehub::http::engine
