#pragma once

#include <vek/object.h>
#include <wirehub/proxy_settings.h>

namespace wirehub {

/// Serves the older interfaces below. Needs an IProxySettingsProvider, an IProxyAuthenticationCallback and a cryptor.
/// Every operation may be called from any thread.
inline constexpr vek::clsid_t kPsProviderAdapterClassId = 0xd5119343;

struct LegacyProxyTarget {
    vek::wstring_t host;
    std::uint16_t port = 0;
};

enum class LegacyAuthMethod : std::uint32_t { kAuto = 0, kBasic = 1, kNtlm = 2 };

struct LegacyProxyCredentials {
    vek::wstring_t userName;
    vek::CompactString16 password;
    LegacyAuthMethod authMethod = LegacyAuthMethod::kAuto;
};

struct LegacyProxySettings {
    vek::wstring_t address;
    std::uint16_t port = 0;
    LegacyProxyCredentials credentials;
    std::uint32_t type = proxy_type::HTTP;
};

/// Both operations block, and fail with kInvalidArgument for Negotiate credentials, which they cannot express.
struct IPsProvider : vek::Interface<0xdd4c14c3> {
    /// Appends to `proxies`.
    virtual vek::result_t ResolveProxy(const LegacyProxyTarget& target, std::uint32_t typeMask,
                                       vek::vector_t<LegacyProxySettings>& proxies) = 0;
    virtual vek::result_t PromptProxyAuth(LegacyProxySettings& proxy) = 0;
};

/// The reports below tell the provider how a connection to `target` went, as IProxySettingsProvider's UpdateProxy2
/// does, and give what that gives (kFalse when nothing changed); only StoreFailedConnect is not served.
struct IStoreSucceedProxyAuth : vek::Interface<0x219bd025> {
    /// The proxy, with these credentials, let the client through.
    virtual vek::result_t StoreSucceedProxyAuth(const LegacyProxyTarget& target, const LegacyProxySettings& proxy) = 0;
};

struct IStoreSucceedDirectConnect : vek::Interface<0x4d1789f3> {
    /// The client reached the target without a proxy.
    virtual vek::result_t StoreSucceedDirectConnect(const LegacyProxyTarget& target) = 0;
};

struct IStoreFailedConnect : vek::Interface<0x8bac76d5> {
    /// Always kNotImplemented.
    virtual vek::result_t StoreFailedConnect(const LegacyProxyTarget& target) = 0;
};

struct IStoreFailedProxyAuth : vek::Interface<0xba763a50> {
    /// The proxy refused these credentials: reported as kProxyAccessDenied.
    virtual vek::result_t StoreFailedProxyAuth(const LegacyProxyTarget& target, const LegacyProxySettings& proxy) = 0;
};

}  // namespace wirehub
