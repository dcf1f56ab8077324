/*
 * Writes a borrowed span of addresses to a trace stream. The separator depends on an element's
 * place, not its value, so repeated addresses are still set apart.
 */
#pragma once

#include "vek/network/address_text.h"

namespace wirehub::http {

/// Addresses for a trace, separated by ", ".
struct TraceAddressList {
    std::span<const vek::network::IpAddress> addresses;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, TraceAddressList list) noexcept {
        for (const vek::network::IpAddress& address : list.addresses)
            stream << (&address == list.addresses.data() ? "" : ", ") << address;
        return stream;
    }
};

}  // namespace wirehub::http
