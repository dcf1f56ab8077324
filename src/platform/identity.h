#pragma once

#include <vek/security_context.h>

#include <string>

#include "platform/os_error.h"

namespace platform {

/// The effective user and group of the process.
vek::security::Token ProcessIdentity() noexcept;

/// The file-system user and group of the calling thread. A new thread inherits those of its creator.
vek::security::Token ThreadIdentity() noexcept;

/// Changes the calling thread only. Without the privilege it fails and changes nothing.
OsError SetThreadIdentity(const vek::security::Token& identity) noexcept;

/// The user and primary group of a local account; empty when there is none of that name.
vek::security::SecurityContext FindUser(const std::string& name);

}  // namespace platform
