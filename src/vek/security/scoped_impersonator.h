#pragma once

#include <vek/impersonation.h>
#include <vek/security_context.h>
#include <vek/service_locator.h>
#include <vek/tracer.h>

namespace vek::security {

/// The host's sources of identity. Either may be missing.
struct ImpersonationProviders {
    /// Succeeds when the host has at least one of the two.
    result_t QueryFromLocator(IServiceLocator* locator);

    objptr_t<IUserImpersonator> userImpersonator;
    objptr_t<ITokenProvider> tokenProvider;
};

/// Lets a thread act as the user for whom the host works, at most until it goes. It belongs to one thread.
/// The identity is the given context's, else the user impersonator's, else the token provider's.
class ScopedImpersonator {
public:
    /// Does not impersonate yet. `securityContextToUse` is borrowed, and may be null or empty.
    ScopedImpersonator(const ImpersonationProviders& providers, ITracer* tracer,
                       const SecurityContext* securityContextToUse = nullptr) noexcept;
    ScopedImpersonator(const ScopedImpersonator&) = delete;
    ScopedImpersonator& operator=(const ScopedImpersonator&) = delete;
    ~ScopedImpersonator();

    // Both give kFalse when there is no source of identity, and kOk when there is nothing to do.
    result_t Impersonate();
    result_t Revert();

private:
    bool HasContext() const noexcept { return m_securityContextToUse && m_securityContextToUse->has_value(); }

    const objptr_t<ITracer> m_tracer;
    bool m_impersonated = false;
    const objptr_t<IUserImpersonator> m_userImpersonator;
    const objptr_t<ITokenProvider> m_tokenProvider;
    objptr_t<IToken> m_revertToken;
    const SecurityContext* const m_securityContextToUse;
};

}  // namespace vek::security
