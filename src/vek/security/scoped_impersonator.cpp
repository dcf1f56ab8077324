#include "vek/security/scoped_impersonator.h"

#include "vek/error/check.h"
#include "vek/security/impersonation.h"

namespace vek::security {

result_t ImpersonationProviders::QueryFromLocator(IServiceLocator* locator) {
    const result_t first = GetInterface(locator, userImpersonator);
    const result_t second = GetInterface(locator, tokenProvider);
    return first == kInterfaceNotSupported ? second : first;
}

ScopedImpersonator::ScopedImpersonator(const ImpersonationProviders& providers, ITracer* tracer,
                                       const SecurityContext* securityContextToUse) noexcept
    : m_tracer(tracer),
      m_userImpersonator(providers.userImpersonator),
      m_tokenProvider(providers.tokenProvider),
      m_securityContextToUse(securityContextToUse) {}

ScopedImpersonator::~ScopedImpersonator() {
    if (m_impersonated)
        Revert();
}

result_t ScopedImpersonator::Impersonate() {
    VEK_RETURN_UNLESS(m_tracer, !m_impersonated, kOk);
    if (HasContext()) {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: impersonate with external security context";
        VEK_RETURN_IF_FAILED(m_tracer, vek::security::ImpersonateExecutionContext(*m_securityContextToUse));
    } else if (m_userImpersonator) {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: userImpersonator::Impersonate";
        VEK_RETURN_IF_FAILED(m_tracer, m_userImpersonator->Impersonate());
    } else if (m_tokenProvider) {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: impersonate with user token";
        objptr_t<IToken> impersonateToken;
        objptr_t<IToken> revertToken;
        VEK_RETURN_IF_FAILED(m_tracer, m_tokenProvider->CreateUserToken(impersonateToken.put()));
        VEK_RETURN_IF_FAILED(m_tracer, m_tokenProvider->CreateRevertToSelfToken(revertToken.put()));
        VEK_RETURN_IF_FAILED(m_tracer, impersonateToken->Impersonate());
        m_revertToken = std::move(revertToken);
    } else {
        return kFalse;
    }
    m_impersonated = true;
    return kOk;
}

result_t ScopedImpersonator::Revert() {
    if (!m_userImpersonator && !m_tokenProvider && !HasContext())
        return kFalse;
    VEK_RETURN_UNLESS(m_tracer, m_impersonated, kOk);
    if (HasContext()) {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: revert (from external security context)";
        VEK_RETURN_IF_FAILED(m_tracer, vek::security::RevertExecutionContextImpesonation());
    } else if (m_userImpersonator) {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: userImpersonator::Revert";
        VEK_RETURN_IF_FAILED(m_tracer, m_userImpersonator->Revert());
    } else {
        VEK_TRACE_DEBUG(m_tracer) << "ScopedImpersonator: revert";
        VEK_RETURN_IF_FAILED(m_tracer, m_revertToken->Impersonate());
    }
    m_impersonated = false;
    return kOk;
}

}  // namespace vek::security
