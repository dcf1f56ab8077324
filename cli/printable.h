#pragma once

#include <string>
#include <string_view>

namespace wirehub::cli {

/// The text as a terminal may show it: a control character or a byte that is not UTF-8 is written "\xNN", a byte at a
/// time, and so is the backslash, so that nothing is taken for an escape that is not one. For what a stranger wrote:
/// a name, a DNS answer, a script's error.
std::string Printable(std::string_view text);

}  // namespace wirehub::cli
