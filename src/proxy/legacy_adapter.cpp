#include "proxy/legacy_adapter.h"

#include "proxy/trace_tags.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub {

static vek::trace::Stream& operator<<(vek::trace::Stream& stream, const LegacyProxyTarget& target) noexcept {
    return stream << target.host << ':' << target.port;
}

static vek::trace::Stream& operator<<(vek::trace::Stream& stream, const LegacyProxyCredentials& credentials) noexcept {
    return stream << ", user name " << (credentials.userName.empty() ? "is empty" : "provided") << ", password "
                  << (credentials.password.empty() ? "is empty" : "provided");
}

namespace proxy {
namespace {

template <class I>
vek::objptr_t<I> Require(vek::IServiceLocator* locator, const char* name) {
    vek::objptr_t<I> service;
    VEK_CHECK_RESULT(vek::GetInterface(locator, service), "Cant get ", name);
    return service;
}

}  // namespace

PsProviderAdapter::PsProviderAdapter(vek::IServiceLocator* locator)
    : m_services(locator),
      m_provider(Require<IProxySettingsProvider>(locator, "wirehub::IProxySettingsProvider")),
      m_prompt(Require<IProxyAuthenticationCallback>(locator, "wirehub::IProxyAuthenticationCallback")),
      m_vault(Tracer(), Require<vek::IMemoryCryptor>(locator, "IMemoryCryptor")) {}

vek::result_t PsProviderAdapter::ResolveProxy(const LegacyProxyTarget& target, std::uint32_t typeMask,
                                              vek::vector_t<LegacyProxySettings>& proxies) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> ResolveProxy to host: " << target;
    return vek::Guard(Tracer(), kAdapterTag, [&] {
        VEK_CHECK(typeMask == proxy_type::HTTP);
        ProxyList resolved;
        VEK_CHECK_RESULT(
            m_provider->ResolveProxy(vek::text::ToWide(vek::trace::ToText(target)), proxy_type::HTTP, 0, resolved));
        for (const ProxySettings& proxy : resolved)
            proxies.push_back(ToLegacy(proxy));
    });
}

vek::result_t PsProviderAdapter::PromptProxyAuth(LegacyProxySettings& proxy) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> PromptProxyAuth for " << proxy.address << ": " << proxy.port;
    return vek::Guard(Tracer(), kAdapterTag, [&] {
        const ProxySettings asked = FromLegacy(proxy);
        ProxySettings answer = asked;
        VEK_CHECK_RESULT(m_prompt->PromptAuthentication(0, answer));

        // A prompt that answers in plain text leaves the old encrypted copies behind, and those would win.
        ProxyCredentials& credentials = answer.credentials;
        if (!credentials.userName.empty() && credentials.encryptedUserName == asked.credentials.encryptedUserName &&
            credentials.encryptedPassword == asked.credentials.encryptedPassword) {
            credentials.encryptedUserName.clear();
            credentials.encryptedPassword.clear();
        }
        proxy = ToLegacy(answer);
        VEK_TRACE_INFO(Tracer()) << kAdapterTag << "PromptProxyAuth: " << proxy.credentials;
    });
}

vek::result_t PsProviderAdapter::StoreSucceedProxyAuth(const LegacyProxyTarget& target,
                                                       const LegacyProxySettings& proxy) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> StoreSucceedProxyAuth to host: " << target << proxy.credentials;
    return Report(target, proxy, vek::kOk);
}

vek::result_t PsProviderAdapter::StoreSucceedDirectConnect(const LegacyProxyTarget& target) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> StoreSucceedDirectConnect to host: " << target;
    return vek::Guard(Tracer(), kAdapterTag, [&] { return m_provider->UpdateProxy2(target.host, {}, vek::kOk); });
}

vek::result_t PsProviderAdapter::StoreFailedConnect(const LegacyProxyTarget& target) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> StoreFailedConnect to host: " << target;
    return vek::kNotImplemented;
}

vek::result_t PsProviderAdapter::StoreFailedProxyAuth(const LegacyProxyTarget& target,
                                                      const LegacyProxySettings& proxy) {
    VEK_TRACE_INFO(Tracer()) << kAdapterTag << "-> StoreFailedProxyAuth to host: " << target;
    return Report(target, proxy, kProxyAccessDenied);
}

vek::result_t PsProviderAdapter::Report(const LegacyProxyTarget& target, const LegacyProxySettings& proxy,
                                        vek::result_t outcome) {
    return vek::Guard(Tracer(), kAdapterTag,
                      [&] { return m_provider->UpdateProxy2(target.host, FromLegacy(proxy), outcome); });
}

ProxySettings PsProviderAdapter::FromLegacy(const LegacyProxySettings& legacy) const {
    VEK_CHECK(legacy.type == proxy_type::HTTP);
    const auto& [userName, password, method] = legacy.credentials;
    if (method > LegacyAuthMethod::kNtlm)
        throw vek::InvalidArgumentException("Unknown authentication method");
    return {
        legacy.address,
        legacy.port,
        {static_cast<ProxyAuthKind>(method), userName, password, m_vault.Encrypt(userName), m_vault.Encrypt(password)}};
}

LegacyProxySettings PsProviderAdapter::ToLegacy(const ProxySettings& proxy) const {
    VEK_CHECK(proxy.type == proxy_type::HTTP);
    const ProxyCredentials& credentials = proxy.credentials;
    if (credentials.kind > ProxyAuthKind::kNtlm)
        throw vek::InvalidArgumentException("Unknown authentication type");
    LegacyProxyCredentials legacy{credentials.userName, credentials.password,
                                  static_cast<LegacyAuthMethod>(credentials.kind)};
    if (!credentials.encryptedUserName.empty())
        legacy.userName = vek::wstring_view_t(m_vault.Decrypt(credentials.encryptedUserName));
    if (!credentials.encryptedPassword.empty())
        legacy.password = m_vault.Decrypt(credentials.encryptedPassword);
    return {proxy.address, proxy.port, std::move(legacy)};
}

}  // namespace proxy
}  // namespace wirehub
