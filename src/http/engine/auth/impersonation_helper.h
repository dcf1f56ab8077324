#pragma once

#include <wirehub/http_client_config.h>

#include <functional>

#include "vek/security/scoped_impersonator.h"

namespace wirehub::http::engine {

/// Knows as which user credentials are acquired. It never changes, so any thread may use it.
class ImpersonationHelper {
public:
    /// kAsCurrentThreadUser means the user of the calling thread.
    ImpersonationHelper(vek::ITracer* tracer, vek::IServiceLocator* locator,
                        http_client::ImpersonationStrategy strategy = http_client::ImpersonationStrategy::kNone);

    /// Calls `work` as that user, and reverts however it ends. Throws when the thread cannot change its identity.
    void RunImpersonated(const std::function<void()>& work) const;

private:
    vek::objptr_t<vek::ITracer> m_tracer;
    vek::security::SecurityContext m_context;
    vek::security::ImpersonationProviders m_providers;
};

}  // namespace wirehub::http::engine
