#pragma once

#include <vek/secret.h>

namespace wirehub::cli {

/// The value of the environment variable or, without one, what is typed at the terminal. Throws when there is neither.
vek::CompactString ReadPassword(const char* variable, std::string_view userName);

}  // namespace wirehub::cli
