#pragma once

#include <string>

namespace wirehub::cli {

struct ProxyCommand {
    std::string url;
    std::string pacUrl;
};

/// Prints the proxies for the URL in the order to try them, each as HOST:PORT or DIRECT. Returns false when the module
/// failed, or when the PAC script did and the module goes direct in its place.
bool RunProxy(const ProxyCommand& command);

}  // namespace wirehub::cli
