#pragma once

#include <optional>

#include "tls/fingerprint.h"
#include "vek/network/address_text.h"

namespace wirehub::http::engine {

/// Whom a TLS connection was made for. It serves no request that differs in any of this.
struct TlsTarget {
    vek::string_t verifiedName;
    vek::string_t sni;             ///< Empty when it is the verified name.
    std::uint16_t tunnelPort = 0;  ///< The server's port behind a proxy; 0 for a direct connection.

    // Requests under different configurations may share a pool.
    tls::Digest trust{};
    tls::Digest clientIdentity{};
    bool revocationChecked = false;

    auto operator<=>(const TlsTarget&) const = default;
};

/// What makes one idle connection as good as another.
struct ConnectionKey {
    std::optional<TlsTarget> tls;
    vek::network::IpEndpoint endpoint;

    auto operator<=>(const ConnectionKey&) const = default;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, const ConnectionKey& key) noexcept {
        if (key.tls)
            stream << key.tls->verifiedName;
        return stream << " ep " << key.endpoint << " - " << (key.tls ? "Ssl" : "Tcp");
    }
};

}  // namespace wirehub::http::engine
