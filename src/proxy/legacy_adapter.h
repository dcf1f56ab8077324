#pragma once

#include <vek/implements.h>
#include <wirehub/proxy_legacy_provider.h>
#include <wirehub/proxy_provider.h>

#include "proxy/credential_vault.h"
#include "vek/object/services.h"

namespace wirehub::proxy {

/// Translates the older provider interfaces to the host's current provider and prompt. It has no state of its own.
class PsProviderAdapter final : public vek::Implements<IPsProvider, IStoreSucceedProxyAuth, IStoreSucceedDirectConnect,
                                                       IStoreFailedConnect, IStoreFailedProxyAuth> {
public:
    explicit PsProviderAdapter(vek::IServiceLocator* locator);

    vek::result_t ResolveProxy(const LegacyProxyTarget& target, std::uint32_t typeMask,
                               vek::vector_t<LegacyProxySettings>& proxies) override;
    vek::result_t PromptProxyAuth(LegacyProxySettings& proxy) override;
    vek::result_t StoreSucceedProxyAuth(const LegacyProxyTarget& target, const LegacyProxySettings& proxy) override;
    vek::result_t StoreSucceedDirectConnect(const LegacyProxyTarget& target) override;
    vek::result_t StoreFailedConnect(const LegacyProxyTarget& target) override;
    vek::result_t StoreFailedProxyAuth(const LegacyProxyTarget& target, const LegacyProxySettings& proxy) override;

private:
    vek::ITracer* Tracer() const noexcept { return m_services.Tracer(); }
    vek::result_t Report(const LegacyProxyTarget& target, const LegacyProxySettings& proxy, vek::result_t outcome);
    ProxySettings FromLegacy(const LegacyProxySettings& legacy) const;
    LegacyProxySettings ToLegacy(const ProxySettings& proxy) const;

    const vek::ServiceLocatorHolder m_services;
    const vek::objptr_t<IProxySettingsProvider> m_provider;
    const vek::objptr_t<IProxyAuthenticationCallback> m_prompt;
    const CredentialVault m_vault;
};

}  // namespace wirehub::proxy
