#include "vek/security/impersonation.h"

#include "platform/identity.h"
#include "vek/error/os_result.h"

namespace vek::security {

SecurityContext GetThreadSecurityContext() noexcept {
    const Token token = platform::ThreadIdentity();
    return token == platform::ProcessIdentity() ? SecurityContext() : token;
}

SecurityContext GetCurrentThreadEffectiveSecurityContext() noexcept {
    return platform::ThreadIdentity();
}

result_t ImpersonateExecutionContext(const SecurityContext& context) noexcept {
    return context ? Win32ErrorToResult(platform::SetThreadIdentity(*context)) : kInvalidHandle;
}

result_t RevertExecutionContextImpesonation() noexcept {
    return ImpersonateExecutionContext(platform::ProcessIdentity());
}

ScopedRevertToSelf::ScopedRevertToSelf() noexcept {
    if (m_suspended)
        RevertExecutionContextImpesonation();
}

ScopedRevertToSelf::~ScopedRevertToSelf() {
    if (m_suspended)
        ImpersonateExecutionContext(m_suspended);
}

}  // namespace vek::security
