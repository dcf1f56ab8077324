#pragma once

#include <vek/tracer.h>

#include <atomic>
#include <chrono>

#include "crypto/loader.h"

namespace wirehub::http_client {

/// One unit of libcurl's process-wide initialisation.
///
/// libcurl abandons the resolver thread of a transfer that is cancelled or times out. When this object goes soon after
/// such a transfer, its unit is given back later, by a thread that keeps the module loaded until then.
class HttpGlobalInit {
public:
    explicit HttpGlobalInit(vek::ITracer* tracer);
    HttpGlobalInit(const HttpGlobalInit&) = delete;
    HttpGlobalInit& operator=(const HttpGlobalInit&) = delete;
    ~HttpGlobalInit();

    /// Notes that a resolver thread may just have been abandoned. Safe from any thread.
    void Touch() noexcept { m_resolverDeadline = Clock::now() + kResolverGrace; }

private:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::milliseconds kResolverGrace{20'000};

    const vek::objptr_t<vek::ITracer> m_tracer;
    crypto::CryptoSslLoader::ReferenceHolder m_crypto = crypto::CryptoSslLoader::AcquireReference();
    std::atomic<Clock::time_point> m_resolverDeadline = Clock::now();
};

}  // namespace wirehub::http_client
