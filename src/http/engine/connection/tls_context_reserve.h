#pragma once

#include <memory>

#include "crypto/handles.h"
#include "crypto/loader.h"
#include "tasks/scheduler.h"

namespace wirehub::http::engine {

/// Keeps a new SSL context ready for a client's next TLS connection. Each connection needs a context that nothing has
/// used, and making one costs about as much as a resumed handshake: so the next one is made after a connection has
/// taken its own, while that connection waits for its server. Used on the scheduler's thread only.
class TlsContextReserve {
public:
    explicit TlsContextReserve(tasks::Scheduler& scheduler) : m_scheduler(&scheduler) {}
    TlsContextReserve(const TlsContextReserve&) = delete;
    TlsContextReserve& operator=(const TlsContextReserve&) = delete;

    /// A context that no connection has had, or null when none is ready yet.
    crypto::SslContextPtr Take();

private:
    /// What outlives the reserve while the making of a context waits on the scheduler.
    struct Spare {
        const crypto::CryptoSslLoader::Reference loader;
        crypto::SslContextPtr context;
        bool ordered = false;
    };

    static void Make(const std::weak_ptr<Spare>& spare) noexcept;

    const vek::objptr_t<tasks::Scheduler> m_scheduler;
    const std::shared_ptr<Spare> m_spare = std::make_shared<Spare>();
};

}  // namespace wirehub::http::engine
