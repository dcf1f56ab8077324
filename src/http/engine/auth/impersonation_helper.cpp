#include "http/engine/auth/impersonation_helper.h"

#include "vek/error/check.h"
#include "vek/security/impersonation.h"

namespace wirehub::http::engine {

ImpersonationHelper::ImpersonationHelper(vek::ITracer* tracer, vek::IServiceLocator* locator,
                                         http_client::ImpersonationStrategy strategy)
    : m_tracer(tracer) {
    if (strategy == http_client::ImpersonationStrategy::kAsCurrentThreadUser) {
        m_context = vek::security::GetCurrentThreadEffectiveSecurityContext();
        VEK_TRACE_NOTICE(m_tracer) << "ImpersonationHelper: GetCurrentThreadEffectiveSecurityContext succeeded";
        return;
    }
    m_providers.QueryFromLocator(locator);
    if (m_providers.userImpersonator) {
        VEK_TRACE_NOTICE(m_tracer) << "ImpersonationHelper: using IUserImpersonator";
    } else if (m_providers.tokenProvider) {
        VEK_TRACE_NOTICE(m_tracer) << "ImpersonationHelper: using ITokenProvider";
    }
}

void ImpersonationHelper::RunImpersonated(const std::function<void()>& work) const {
    if (m_context) {
        VEK_TRACE_DEBUG(m_tracer) << "ImpersonationHelper: impersonate with external security context";
    } else if (m_providers.userImpersonator) {
        VEK_TRACE_DEBUG(m_tracer) << "ImpersonationHelper: userImpersonator::Impersonate";
    } else if (m_providers.tokenProvider) {
        VEK_TRACE_DEBUG(m_tracer) << "ImpersonationHelper: impersonate with user token";
    } else {
        VEK_TRACE_INFO(m_tracer) << "ScopedImpersonator: cant do impersonation";
    }
    vek::security::ScopedImpersonator impersonator(m_providers, m_tracer.get(), &m_context);
    VEK_CHECK_RESULT(impersonator.Impersonate());
    work();
    VEK_CHECK_RESULT(impersonator.Revert());
}

}  // namespace wirehub::http::engine
