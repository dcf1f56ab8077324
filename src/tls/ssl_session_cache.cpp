/*
 * Keeps TLS sessions in memory under host and port, each with a moment at which it expires. Two
 * indexes describe the same set: a hash map finds the session of a server, and a multimap ordered
 * by expiry tells which one to push out first. Each map entry holds the iterator of its partner,
 * so both are removed together without a search. Storing and reading run under one mutex. The same
 * implementation serves a cache made by class id, whose limits come through Construct, and a local
 * one that keeps the initial limits.
 */
#include "tls/ssl_session_cache.h"

#include <vek/secret.h>

#include <chrono>
#include <map>
#include <mutex>
#include <unordered_map>

#include "vek/object/factory.h"
#include "vek/object/services.h"
#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::tls {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Used for trace text only. The cast drops the fraction, so 1999 ms is shown as 1.
std::int64_t WholeSeconds(Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

/// Sessions by server and by expiry. They leave only when they are pushed out or found expired.
template <class... MoreInterfaces>
class SslSessionCacheImpl : public vek::Implements<ISslSessionCache, MoreInterfaces...> {
public:
    explicit SslSessionCacheImpl(vek::ITracer* tracer)
        : m_tracer(vek::MakePrefixedTracer(tracer, "httpcli\tssl_session")) {}

    vek::result_t StoreSession(vek::string_view_t host, std::uint16_t port, const std::uint32_t& lifetimeMs,
                               vek::bytes_view_t session) final {
        return vek::Guard(m_tracer, [&] { Store({std::string(host), port}, lifetimeMs, session); });
    }

    vek::result_t GetSession(vek::string_view_t host, std::uint16_t port, vek::bytes_t& session) final {
        return vek::Guard(m_tracer, [&] { return Get({std::string(host), port}, session); });
    }

protected:
    // Changes the limits without touching what is stored. A smaller size takes effect at the next
    // Store, and sessions already held keep the expiry they were given.
    void SetLimits(const SslSessionCacheSettings& settings) {
        VEK_TRACE_INFO(m_tracer) << "-> SslSessionCacheImpl Construct: " << settings.sessionCacheMaxSize
                                 << "; sessionCacheMaxTimeout "
                                 << WholeSeconds(Milliseconds(settings.sessionCacheMaxTimeout)) << "sec";
        const std::lock_guard lock(m_mutex);
        m_settings = settings;
    }

private:
    // Hosts are compared byte for byte, so two spellings that differ only in case are two servers
    // here.
    struct Server {
        std::string host;
        std::uint16_t port;

        bool operator==(const Server&) const = default;
    };

    // Equality decides a match, so a collision between two servers costs time but never returns
    // the wrong session.
    struct ServerHash {
        std::size_t operator()(const Server& server) const noexcept {
            return std::hash<std::string>()(server.host) ^ server.port;
        }
    };

    using ExpiryIndex = std::multimap<Clock::time_point, Server>;

    // The iterator stays valid while other expiries come and go, because a multimap never moves
    // its nodes.
    struct Entry {
        vek::SecretBytes session;
        typename ExpiryIndex::iterator expiry;
    };

    // A later session for the same server replaces the earlier one.
    void Store(const Server& server, std::uint32_t lifetimeMs, vek::bytes_view_t session) {
        const std::lock_guard lock(m_mutex);
        const std::uint32_t longest = m_settings.sessionCacheMaxTimeout;
        // Zero means that no lifetime is known and stands for the longest one. With a maximum of
        // 300000 ms, 0 gives 300000, 60000 stays 60000 and 7200000 is cut to 300000.
        const Milliseconds lifetime(lifetimeMs == 0 ? longest : std::min(lifetimeMs, longest));
        VEK_TRACE_INFO(m_tracer) << "-> StoreSession " << session.size() << " for '" << server.host
                                 << "': " << server.port << " :  valid for " << WholeSeconds(lifetime) << " sec";
        MakeRoom();
        // A limit of zero turns the cache off. MakeRoom has emptied it by now, and without this
        // return one session would still get in.
        if (m_settings.sessionCacheMaxSize == 0)
            return;
        // Emplace does not overwrite an existing key, so the earlier entry has to go first.
        if (const auto earlier = m_sessions.find(server); earlier != m_sessions.end())
            Remove(earlier->second.expiry);

        // Whatever can fail comes before the second index changes, so the two always agree.
        ExpiryIndex pending{{Clock::now() + lifetime, server}};
        // If this throws, neither index has changed. The node for the other index is already
        // allocated in `pending`, and moving it over in the next statement allocates nothing.
        Entry& entry = m_sessions.emplace(server, Entry{{session.begin(), session.end()}}).first->second;
        entry.expiry = m_expiries.insert(pending.extract(pending.begin()));
    }

    vek::result_t Get(const Server& server, vek::bytes_t& session) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_sessions.find(server);
        if (found == m_sessions.end()) {
            VEK_TRACE_INFO(m_tracer) << "-> GetSession: not found for '" << server.host << "': " << server.port;
            return vek::kNotFound;
        }
        const Entry& entry = found->second;
        // A session whose time is up at this very instant has zero left and still counts as valid.
        const Clock::duration left = entry.expiry->first - Clock::now();
        if (left < left.zero()) {
            VEK_TRACE_INFO(m_tracer) << "-> GetSession: Session is expired '" << server.host << "': " << server.port
                                     << ": " << WholeSeconds(-left) << " sec";
            // This destroys `entry`, so nothing may read it afterwards.
            Remove(entry.expiry);
            return vek::kNotFound;
        }
        session.assign(entry.session.begin(), entry.session.end());
        VEK_TRACE_INFO(m_tracer) << "-> GetSession " << session.size() << " for '" << server.host
                                 << "': " << server.port << ": valid next " << WholeSeconds(left) << " sec";
        return vek::kOk;
    }

    // Pushes out the session that expires soonest, which need not be the one stored first. With a
    // limit of 2, a session stored at 0 s for 600 s outlives one stored at 10 s for 60 s, which
    // ends at 70 s.
    void MakeRoom() {
        while (!m_sessions.empty() && m_sessions.size() >= m_settings.sessionCacheMaxSize) {
            const Server& oldest = m_expiries.begin()->second;
            VEK_TRACE_DEBUG(m_tracer) << "StoreSession size reached limit " << m_settings.sessionCacheMaxSize
                                      << ": remove oldest " << oldest.host << ": " << oldest.port;
            Remove(m_expiries.begin());
        }
    }

    // The iterator is taken by value because the caller's may live in the entry that is erased
    // here. The map goes first, since its key is read from the multimap node.
    void Remove(typename ExpiryIndex::iterator expiry) {
        m_sessions.erase(expiry->second);
        m_expiries.erase(expiry);
    }

    const vek::objptr_t<vek::ITracer> m_tracer;
    // Guards the limits and both indexes.
    std::mutex m_mutex;
    SslSessionCacheSettings m_settings;
    std::unordered_map<Server, Entry, ServerHash> m_sessions;
    ExpiryIndex m_expiries;
};

/// The cache that the host makes by its class id.
class SharedSslSessionCache final : public SslSessionCacheImpl<ISslSessionCacheConstruct> {
public:
    explicit SharedSslSessionCache(vek::IServiceLocator* locator)
        : SslSessionCacheImpl(vek::ServiceLocatorHolder(locator).Tracer()) {}

    vek::result_t Construct(const SslSessionCacheSettings& settings) override {
        SetLimits(settings);
        return vek::kOk;
    }
};

}  // namespace

vek::objptr_t<ISslSessionCache> CreateLocalSslSessionCache(vek::ITracer* tracer) {
    return vek::MakeObject<SslSessionCacheImpl<>>(tracer);
}

vek::result_t GetObjectFactory(vek::IServiceLocator* locator, vek::clsid_t classId, vek::IObjectFactory** out) {
    static constexpr vek::FactoryEntry kClasses[] = {
        {kSslSessionCacheClassId, vek::ObjectFactory<SharedSslSessionCache>::Get},
    };
    return vek::FindObjectFactory(kClasses, locator, classId, out);
}

}  // namespace wirehub::tls
