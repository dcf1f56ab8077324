#pragma once

#include <vek/object.h>
#include <wirehub/proxy_settings.h>

namespace wirehub {

/// Receives the answer to a request for proxy credentials: exactly one call, on any thread, possibly before the request
/// has returned.
struct IProxyAuthenticationCompletion : vek::Interface<0xf9c64829> {
    virtual vek::result_t CompleteSuccess(const ProxySettings& proxy) = 0;
    virtual vek::result_t CompleteError(vek::result_t result) = 0;
};

struct IPromptTaskController : vek::Interface<0xaa5e7c67> {
    /// Asks the prompt to end. It must still answer through its completion.
    virtual vek::result_t Cancel() = 0;
};

/// The host's way of asking its user for proxy credentials. Optional; one prompt runs at a time, and `flags` is 0.
struct IProxyAuthenticationAsyncCallback : vek::Interface<0xc5bf34af> {
    /// After a success the prompt answers through `completion`. It may leave `controller` null.
    virtual vek::result_t PromptAuthentication(std::uint32_t flags, const ProxySettings& proxy,
                                               IProxyAuthenticationCompletion* completion,
                                               IPromptTaskController** controller) = 0;
};

/// The blocking form, used when the host has no asynchronous one. It writes the credentials into `proxy`.
struct IProxyAuthenticationCallback : vek::Interface<0x4081cb4f> {
    virtual vek::result_t PromptAuthentication(std::uint32_t flags, ProxySettings& proxy) = 0;
};

}  // namespace wirehub
