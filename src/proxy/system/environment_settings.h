#pragma once

#include <vek/containers.h>

#include <cstdlib>
#include <optional>

#include "vek/text/ascii.h"

namespace wirehub::proxy {

/// The value of the first of the two names that is set, even to nothing; not in a program that runs with more rights
/// than its user.
inline const char* EnvironmentSetting(const char* lower, const char* upper = nullptr) noexcept {
    const char* value = ::secure_getenv(lower);
    return value || !upper ? value : ::secure_getenv(upper);
}

/// What `auto_proxy` or `AUTO_PROXY` asks for, without the blanks around it: a PAC URL, or an empty text for WPAD; none
/// where neither is set. Inline, so that a program that reports on the module's detection reads it the same way.
inline std::optional<vek::string_view_t> AutoProxySetting() noexcept {
    const char* const value = EnvironmentSetting("auto_proxy", "AUTO_PROXY");
    return value ? std::optional(vek::text::Trim(value)) : std::nullopt;
}

}  // namespace wirehub::proxy
