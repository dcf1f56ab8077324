#pragma once

#include <vek/cancellation.h>
#include <vek/object.h>
#include <wirehub/proxy_provider.h>

namespace pplx {
template <class Result>
class task;
}

namespace wirehub {

/// The task-based face of the IProxySettingsProvider in the service locator, for the HTTP engine.
inline constexpr vek::clsid_t kPplxProxySettingsProviderClassId = 0xd2b2f545;

namespace proxy_settings_provider {

struct EncryptedProxyCredentials {
    vek::bytes_t encryptedUserName;
    vek::bytes_t encryptedPassword;
};

/// Called from any thread. A task fails with kOperationCancelled when its token is cancelled or the provider goes.
struct IProxySettingsProvider : vek::Interface<0x948cb0b1> {
    /// Takes at most 30 seconds. A resolution that fails gives an empty list.
    virtual pplx::task<ProxyList> ResolveProxy(vek::string_view_t url, std::uint32_t typeMask,
                                               vek::CancellationToken token) = 0;
    virtual pplx::task<EncryptedProxyCredentials> GetProxyAuthentication(const ProxySettings& proxy,
                                                                         vek::CancellationToken token) = 0;

    // These two may throw.
    virtual void UpdateProxy(vek::string_view_t url, const ProxySettings& proxy, vek::result_t outcome) = 0;
    virtual void InvalidateCache() = 0;
};

/// The same with the caller's time-out (0 is no limit), and with the whole proxy as the answer of a prompt.
struct IProxySettingsProvider2 : vek::Interface<0x8558b3bf> {
    virtual pplx::task<ProxyList> ResolveProxy(vek::string_view_t url, std::uint32_t typeMask,
                                               vek::CancellationToken token, std::uint32_t timeoutMs,
                                               std::uint32_t reserved) = 0;

    /// Named apart because one object answers both interfaces, and overloads cannot differ in their result alone.
    virtual pplx::task<ProxySettings> GetProxyAuthentication2(const ProxySettings& proxy,
                                                              vek::CancellationToken token) = 0;
};

}  // namespace proxy_settings_provider
}  // namespace wirehub
