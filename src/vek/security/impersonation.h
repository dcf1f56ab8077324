#pragma once

#include <vek/result.h>
#include <vek/security_context.h>

// Everything here acts on the calling thread only.

namespace vek::security {

/// Whom the thread impersonates; empty when it does not.
SecurityContext GetThreadSecurityContext() noexcept;

/// Whom the thread acts as: the impersonated user, or else the process.
SecurityContext GetCurrentThreadEffectiveSecurityContext() noexcept;

/// kAccessDenied without the privilege, kInvalidHandle for an empty context.
result_t ImpersonateExecutionContext(const SecurityContext& context) noexcept;
result_t RevertExecutionContextImpesonation() noexcept;

/// While it lives the thread acts as the process.
class ScopedRevertToSelf {
public:
    ScopedRevertToSelf() noexcept;
    ScopedRevertToSelf(const ScopedRevertToSelf&) = delete;
    ScopedRevertToSelf& operator=(const ScopedRevertToSelf&) = delete;
    ~ScopedRevertToSelf();

private:
    const SecurityContext m_suspended = GetThreadSecurityContext();
};

}  // namespace vek::security
