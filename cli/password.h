#pragma once

#include <vek/secret.h>

namespace wirehub::cli {

/// The value of the environment variable or, without one, what is typed at the terminal after `prompt`. Throws when
/// there is neither.
vek::CompactString ReadPassword(const char* variable, std::string_view prompt);

}  // namespace wirehub::cli
