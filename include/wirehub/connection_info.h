#pragma once

#include <vek/containers.h>
#include <vek/ip_address.h>

#include <optional>

namespace wirehub {

/// Where a request goes. The views are valid only during the call that shows the record.
struct ConnectionInfo {
    struct Proxy {
        vek::string_view_t host;
        std::uint16_t port = 0;
    };

    vek::string_view_t host;
    vek::network::IpEndpoint endpoint;  ///< Empty until it is known.
    std::optional<Proxy> proxy;
};

struct ConnectionInfo2 : ConnectionInfo {
    vek::network::IpEndpoint localEndpoint;  ///< Empty until the connection stands.
};

}  // namespace wirehub
