#pragma once

#include <vek/containers.h>
#include <vek/secret.h>

namespace wirehub {

namespace proxy_type {

/// The only kind of proxy that is known.
inline constexpr std::uint32_t HTTP = 1;

}  // namespace proxy_type

enum class ProxyAuthKind : std::uint32_t {
    kAuto = 0,  ///< Chosen from the proxy's challenge.
    kBasic = 1,
    kNtlm = 2,
    kNegotiate = 3,
};

/// A login for a proxy, in two copies: plain, and as wide text encrypted by the host's memory cryptor.
struct ProxyCredentials {
    ProxyAuthKind kind = ProxyAuthKind::kAuto;
    vek::wstring_t userName;
    vek::CompactString16 password;
    vek::bytes_t encryptedUserName;
    vek::bytes_t encryptedPassword;
};

/// One way to reach a server: through a proxy or, with an empty address, directly.
struct ProxySettings {
    vek::wstring_t address;
    std::uint16_t port = 0;
    ProxyCredentials credentials;
    std::uint32_t type = proxy_type::HTTP;
};

/// Proxies in the order to try them. An empty list means a direct connection.
using ProxyList = vek::vector_t<ProxySettings>;

}  // namespace wirehub
