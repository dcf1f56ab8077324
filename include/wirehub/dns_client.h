#pragma once

#include <vek/cancellation.h>
#include <vek/containers.h>
#include <vek/ip_address.h>
#include <vek/object.h>

#include <optional>

namespace pplx {
template <class Result>
class task;
}

namespace wirehub {

using AddressList = vek::vector_t<vek::network::IpAddress>;

/// The host's DNS client as the curl-based client takes it. It blocks the calling pool thread.
/// The same object may also answer IAsyncDnsClient and IAsyncSystemResolver.
struct IHostResolver2 : vek::Interface<0xc117e1d3> {
    virtual vek::result_t Resolve(const vek::string_t& host, vek::vector_t<vek::string_t>& addresses) = 0;
    virtual vek::result_t Resolve(const vek::string_t& host, vek::vector_t<vek::string_t>& addresses,
                                  std::uint32_t timeoutMs) = 0;
};

/// A resolver for one client, named in its configuration. It blocks the calling pool thread.
struct ICustomDnsResolver : vek::Interface<0x96fd9651> {
    /// To the curl-based client, kFalse means "not mine: ask the DNS client".
    virtual vek::result_t ResolveDomainName(vek::string_view_t host, std::uint32_t timeoutMs,
                                            AddressList& addresses) = 0;
};

struct AsyncResolveRequest {
    vek::string_view_t host;  ///< Valid only during the call.
    vek::CancellationToken cancellation;
    std::optional<std::uint32_t> timeoutMs;
};

/// The host's DNS client as the engine takes it. The task fails with an exception, and soon after a cancellation.
struct IAsyncDnsClient : vek::Interface<0x1b313f0a> {
    virtual pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) = 0;
};

/// The system's resolver behind the contract of IAsyncDnsClient, for the names that the DNS client is not asked about.
struct IAsyncSystemResolver : vek::Interface<0xa545f662> {
    virtual pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) = 0;
};

}  // namespace wirehub
