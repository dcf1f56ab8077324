/*
 * Shares routers among requests with equal keys and closes those that have fallen out of use. A
 * lookup counts its caller as a user, a return takes one off, and both sweep the table for idle
 * entries that are stale or retired. Closing is a detached coroutine that marks the entry, waits
 * for the router's tasks and only then removes it. ClearCache stops further lookups and has
 * CloseAll run on the scheduler; the last removal sets m_cleared.
 */
#include "http/engine/http2/http2_session_cache.h"

#include "http/engine/http2/http2_router.h"
#include "tasks/task.h"
#include "vek/error/guard.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {
namespace {

constexpr std::uint32_t kDefaultReceiveChunk = 100'000;

/// One that has found no HTTP/2 still serves: it sends a request on to HTTP/1.1 without a wait.
bool CanServe(const Http2Router& router) noexcept {
    // A pending router counts, so that requests arriving while the first one still connects share
    // its connection instead of opening more.
    return (router.Status() == vek::kOk && !router.IsDraining()) || router.IsPending() ||
           router.Status() == vek::kNotSupported;
}

/// Its server has closed it, or is closing it once its last streams are done.
bool IsRetired(const Http2Router& router) noexcept {
    return vek::Failed(router.Status()) || router.IsDraining();
}

}  // namespace

Http2SessionCache::Http2SessionCache(vek::ITracer* tracer, tasks::Scheduler& scheduler,
                                     std::optional<std::uint32_t> receiveChunkSize, std::uint64_t staleTimeoutMs)
    : m_tracer(tracer),
      m_scheduler(&scheduler),
      m_receiveChunkSize(receiveChunkSize.value_or(0) != 0 ? *receiveChunkSize : kDefaultReceiveChunk),
      m_staleTimeoutMs(staleTimeoutMs) {
    VEK_TRACE_INFO(m_tracer) << "h2cache Http2SessionCache " << this << " connectionPoolStaleTimeout "
                             << staleTimeoutMs;
}

Http2SessionCache::~Http2SessionCache() {
    VEK_TRACE_INFO(m_tracer) << "h2cache ~Http2SessionCache " << this << '{';
    m_entries.clear();
    VEK_TRACE_INFO(m_tracer) << "h2cache ~Http2SessionCache " << this << '}';
}

std::shared_ptr<Http2SessionCache::Entry> Http2SessionCache::GetHttp2Session(const Http2SessionKey& key) {
    // Set before m_stopped is read, while ClearCache sets m_stopped before it reads m_used.
    // Whichever way the two interleave, either this lookup returns null or ClearCache sees that
    // there may be routers to close.
    m_used = true;
    if (m_stopped) {
        VEK_TRACE_INFO(m_tracer) << "h2cache Cant get http2 session: stopped";
        return nullptr;
    }
    try {
        RemoveStale();
        std::shared_ptr<Entry> entry = FindOrAdd(key);
        ++entry->useCount;
        return entry;
    } catch (...) {
        VEK_TRACE_ERROR(m_tracer) << "h2cache - exception on GetHttp2Session";
        throw;
    }
}

std::shared_ptr<Http2SessionCache::Entry> Http2SessionCache::FindOrAdd(const Http2SessionKey& key) {
    // A draining router is passed over although its users still hold it, so the table can have two
    // entries with the same key for a while.
    for (const std::shared_ptr<Entry>& entry : m_entries) {
        if (!entry->closing && entry->key == key && CanServe(*entry->router)) {
            VEK_TRACE_INFO(m_tracer) << "h2cache return existing http2 connection for " << key << " useCount "
                                     << entry->useCount << " lastReleased " << tasks::ElapsedMs(entry->lastReleased)
                                     << "ms";
            return entry;
        }
    }
    VEK_TRACE_INFO(m_tracer) << "h2cache new http2 connection router for " << key;
    return m_entries.emplace_back(std::make_shared<Entry>(
        key, std::make_shared<Http2Router>(m_tracer.get(), *m_scheduler, key.host, key.port, m_receiveChunkSize)));
}

void Http2SessionCache::ReturnHttp2Session(Entry& entry) {
    // The idle time runs from the moment the last user leaves; going from 2 users to 1 does not
    // restart it.
    if (--entry.useCount == 0)
        entry.lastReleased = tasks::Clock::now();
    if (IsRetired(*entry.router)) {
        VEK_TRACE_INFO(m_tracer) << "h2cache http2 router " << entry.router.get() << " is not connected to "
                                 << entry.key << " Should remove it";
    } else if (entry.useCount == 0) {
        VEK_TRACE_INFO(m_tracer) << "h2cache no users left for http2 session " << entry.key;
    } else {
        VEK_TRACE_INFO(m_tracer) << "h2cache http2 connection returned " << entry.key << "; use count "
                                 << entry.useCount;
    }
    RemoveStale();
}

void Http2SessionCache::RemoveStale() noexcept {
    for (const std::shared_ptr<Entry>& entry : m_entries) {
        if (entry->useCount != 0 || entry->closing)
            continue;
        const std::uint64_t elapsed = tasks::ElapsedMs(entry->lastReleased);
        // With a timeout of 60000, an entry released 60000 ms ago is closed and one released 59999
        // ms ago is kept. With 0, it closes as soon as its last user returns it.
        if (elapsed >= m_staleTimeoutMs || IsRetired(*entry->router)) {
            VEK_TRACE_INFO(m_tracer) << "h2cache Remove stale connection for " << entry->key << " (" << elapsed
                                     << " ms)";
            StartClose(entry);
        }
    }
    // Erased after the loop, because StartClose can mark an entry abandoned while the loop still
    // walks m_entries.
    ForgetAbandoned();
}

void Http2SessionCache::ClearCache() noexcept {
    VEK_TRACE_INFO(m_tracer) << "h2cache ClearCache";
    Stop();
    // A client of HTTP/1.1 need not wait for a turn on the scheduler.
    if (!m_used)
        return;
    m_closeAll.GiveTo(*m_scheduler);
    // CloseAll needs a turn on the scheduler's thread, so waiting on that very thread would never
    // end.
    if (!m_scheduler->IsCurrentThread())
        m_cleared.Wait();
}

void Http2SessionCache::CloseAll() noexcept {
    VEK_TRACE_INFO(m_tracer) << "h2cache ClearCache " << m_entries.size();
    for (const std::shared_ptr<Entry>& entry : m_entries) {
        VEK_TRACE_INFO(m_tracer) << "h2cache " << (entry->closing ? " wait for async close " : " async close ")
                                 << entry->key;
        if (!entry->closing)
            StartClose(entry);
    }
    ForgetAbandoned();
    // Otherwise the last Close to finish sets the event. With no entry left, whether there was
    // none or all were abandoned, no Close would do it and the waiter would hang.
    if (m_entries.empty())
        m_cleared.Set();
}

void Http2SessionCache::StartClose(const std::shared_ptr<Entry>& entry) noexcept {
    try {
        // The call has to allocate the coroutine's frame, which can fail; errors of the close
        // itself are caught inside Close.
        Close(this, entry);
    } catch (const std::bad_alloc&) {
        VEK_TRACE_ERROR(m_tracer) << "h2cache no memory to close " << entry->key << " in turn";
        // Its tasks end with its connection, and they hold the router until then.
        entry->router->Abandon();
        entry->closing = entry->abandoned = true;
    }
}

void Http2SessionCache::ForgetAbandoned() noexcept {
    std::erase_if(m_entries, [](const std::shared_ptr<Entry>& entry) { return entry->abandoned; });
}

tasks::Detached Http2SessionCache::Close(vek::objptr_t<Http2SessionCache> self, std::shared_ptr<Entry> entry) {
    // Marked before the first wait, so that lookups and sweeps during the close leave the entry
    // alone.
    entry->closing = true;
    try {
        co_await entry->router->CloseHttp2Session();
    } catch (...) {
        vek::ManageException(self->m_tracer);
        entry->router->Abandon();
    }
    // By then the caller has left the table, and the router's last task has let go of it.
    co_await tasks::ResumeOn(self->m_scheduler->GetScheduler());
    std::erase(self->m_entries, entry);
    // Drops the coroutine's own reference before the event is set, so that it does not keep the
    // router alive after ClearCache has returned.
    entry.reset();
    if (self->m_stopped && self->m_entries.empty())
        self->m_cleared.Set();
}

}  // namespace wirehub::http::engine
