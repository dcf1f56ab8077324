#pragma once

#include "http/engine/connection/connection_key.h"
#include "tasks/async.h"
#include "tasks/deadline.h"
#include "tasks/held_post.h"
#include "tasks/scheduler.h"
#include "vek/sync/event.h"

namespace wirehub::http::engine {

class Http2Router;

/// What makes one HTTP/2 session as good as another.
struct Http2SessionKey {
    vek::string_t host;  ///< Where to connect: a name, or a pinned address.
    std::uint16_t port = 0;
    TlsTarget tls;

    /// The proxies that the request was given, in order; empty for a direct connection. A router goes through one of
    /// them, and so serves only requests that were given the same.
    vek::string_t proxies;

    bool operator==(const Http2SessionKey&) const = default;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, const Http2SessionKey& key) noexcept {
        return stream << key.host << ':' << key.port;
    }
};

/// The routers of one client. One without users is closed by the first lookup or return that finds it failed or stale.
/// Used on the scheduler's thread, apart from Stop and ClearCache; made and released on any.
class Http2SessionCache final : public vek::Implements<vek::IObject> {
public:
    struct Entry {
        const Http2SessionKey key;
        const std::shared_ptr<Http2Router> router;
        std::uint32_t useCount = 0;
        tasks::Clock::time_point lastReleased = tasks::Clock::now();
        bool closing = false;
        bool abandoned = false;  ///< Its close could not start, so its session was ended without a wait.
    };

    Http2SessionCache(vek::ITracer* tracer, tasks::Scheduler& scheduler, std::optional<std::uint32_t> receiveChunkSize,
                      std::uint64_t staleTimeoutMs);
    ~Http2SessionCache() override;

    /// The entry, with the caller counted among its users until ReturnHttp2Session; null once the cache is stopped.
    std::shared_ptr<Entry> GetHttp2Session(const Http2SessionKey& key);
    void ReturnHttp2Session(Entry& entry);

    /// Hands out nothing more.
    void Stop() noexcept { m_stopped = true; }

    /// Stops, closes every router and, off the scheduler's thread, waits for their end. It cannot fail: a release
    /// calls it.
    void ClearCache() noexcept;

private:
    static tasks::Detached Close(vek::objptr_t<Http2SessionCache> self, std::shared_ptr<Entry> entry);

    std::shared_ptr<Entry> FindOrAdd(const Http2SessionKey& key);
    void RemoveStale() noexcept;
    void CloseAll() noexcept;
    /// Starts the close of `entry`; without the memory for it, ends its session at once.
    void StartClose(const std::shared_ptr<Entry>& entry) noexcept;
    void ForgetAbandoned() noexcept;

    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const std::uint32_t m_receiveChunkSize;
    const std::uint64_t m_staleTimeoutMs;
    std::vector<std::shared_ptr<Entry>> m_entries;
    std::atomic<bool> m_used = false;
    std::atomic<bool> m_stopped = false;
    vek::Event m_cleared;
    /// Its room is the cache's own, so that a release can always close the routers.
    tasks::HeldCall<Http2SessionCache, &Http2SessionCache::CloseAll> m_closeAll{*this};
};

}  // namespace wirehub::http::engine
