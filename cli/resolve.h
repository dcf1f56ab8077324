#pragma once

#include <string_view>

namespace wirehub::cli {

/// Prints the names of an address, or the addresses of a name, one a line. Throws the result of a failed lookup.
void RunResolve(std::string_view subject);

}  // namespace wirehub::cli
