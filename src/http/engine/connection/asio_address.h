/*
 * Converts IP addresses between vek's types and Boost.Asio's, with one function for each
 * direction.
 */
#pragma once

#include <vek/ip_address.h>

#include "tasks/asio.h"

// After tasks/asio.h.
#include <boost/asio/ip/address.hpp>

namespace wirehub::http::engine {

// An IPv6 address passes on its 16 bytes only, so its scope id is lost.
inline vek::network::IpAddress FromAsio(const boost::asio::ip::address& address) {
    return address.is_v4() ? vek::network::IpAddress::FromIpv4(address.to_v4().to_uint())
                           : vek::network::IpAddress::FromIpv6(address.to_v6().to_bytes());
}

// Takes an endpoint because the scope id, which link-local IPv6 addresses need, is kept there. The
// port is not carried over.
inline boost::asio::ip::address ToAsio(const vek::network::IpEndpoint& endpoint) {
    if (endpoint.address.IsIpv4())
        return boost::asio::ip::address_v4(endpoint.address.ToIpv4());
    return boost::asio::ip::address_v6(endpoint.address.ToIpv6Bytes(), endpoint.scopeId);
}

}  // namespace wirehub::http::engine
