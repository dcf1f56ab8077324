#pragma once

namespace wirehub::cli {

/// Prints the connectivity, then the interfaces with their addresses, then the Wi-Fi networks. Throws on a failure.
void RunNetinfo();

}  // namespace wirehub::cli
