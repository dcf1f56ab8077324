#include "proxy/provider.h"
#include "proxy/proxy_records.h"
#include "proxy/sync_prompt.h"
#include "proxy/trace_tags.h"
#include "vek/error/guard.h"
#include "vek/network/mask_url.h"
#include "vek/text/ascii.h"

namespace wirehub::proxy {
namespace {

class CompletedAuthenticationRequest final : public vek::Implements<vek::IRequestController> {
public:
    vek::result_t Wait() override { return vek::kOk; }
    vek::result_t TimedWait(std::uint32_t) override { return vek::kOk; }
    vek::result_t Cancel() override { return vek::kOk; }
};

}  // namespace

vek::result_t ProxySettingsProvider::GetProxyAuthenticationAsync(const ProxySettings& proxy,
                                                                 IProxyAuthenticationCompletion* completion,
                                                                 vek::IRequestController** handle) {
    VEK_RETURN_UNLESS(Tracer(), completion && handle, vek::kInvalidArgument);
    return vek::Guard(Tracer(), kProviderTag, [&] {
        ProxySettings request = proxy;
        WipePlainCredentials(request.credentials);
        VEK_TRACE_INFO(Tracer()) << kProviderTag << "-> GetProxyAuthenticationAsync for " << request;

        if (const auto found = FindCachedAuth(request, proxy.credentials)) {
            auto completed = vek::MakeObject<CompletedAuthenticationRequest>();
            completion->CompleteSuccess(*found);
            *handle = completed.detach();
            return vek::kOk;
        }
        const auto prompt = FindPrompt();
        if (!prompt)
            return vek::kNotImplemented;
        *handle = m_prompts->AddRequest(prompt.get(), request, completion).detach();
        return vek::kOk;
    });
}

vek::result_t ProxySettingsProvider::UpdateProxy2(vek::wstring_view_t url, const ProxySettings& proxyUpdate,
                                                  vek::result_t outcome) {
    VEK_RETURN_UNLESS(Tracer(), proxyUpdate.type == proxy_type::HTTP, vek::kInvalidArgument);
    return vek::Guard(Tracer(), kProviderTag, [&] {
        const Target target = BuildTargetKey(url);
        const Lock lock(m_mutex);
        ProxySettings proxy = proxyUpdate;
        if (m_vault.HasCryptor())
            Secure(proxy.credentials);

        const auto trace = [&](const char* name) {
            VEK_TRACE_INFO(Tracer()) << kProviderTag << "-> UpdateProxy2 proxy" << name << ": " << proxy
                                     << " for target: " << target.key << " (" << vek::network::MaskUrl(url) << ')';
        };
        bool changed = false;
        if (outcome == vek::kOk) {
            trace("");
            changed = m_cache.MoveRecentlyUsedProxyToTheHead(target.key, proxy);
        } else if (outcome == kProxyAccessDenied) {
            trace(" eProxyAccessDenied");
            changed = m_cache.DeleteProxyCredentials(proxy);
        } else if (outcome == kProxyUnreachable) {
            trace(" eProxyUnreachable");
            changed = m_cache.MoveBadProxyToTheTail(target.key, proxy);
        }
        return changed ? vek::kOk : vek::kFalse;
    });
}

vek::result_t ProxySettingsProvider::UpdateProxy(vek::wstring_view_t url, const ProxySettings& proxy) {
    return UpdateProxy2(url, proxy, vek::kOk);
}

bool ProxySettingsProvider::ApplyDefaultProxyAuth(ProxySettings& proxy) const {
    const ProxySettings& lender = m_settings.proxy;
    const bool entitled =
        m_settings.mode == ProxyMode::kAuto || ((m_settings.mode == ProxyMode::kManual || IsAutomatic()) &&
                                                vek::text::EqualsNoCase(proxy.address, lender.address));
    if (!entitled || proxy.address.empty() || !m_vault.HasUserName(lender.credentials) ||
        m_vault.HasUserName(proxy.credentials))
        return false;
    proxy.credentials = lender.credentials;
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "ProxyAuth was added from default proxy " << proxy;
    return true;
}

/// Brings credentials into the form in which they are kept and handed out.
void ProxySettingsProvider::Secure(ProxyCredentials& credentials) const {
    if (m_settings.useOnlyEncryptedCredentials)
        m_vault.EncryptAndWipe(credentials);
    else
        m_vault.SyncSecuredProxySettings(credentials);
}

std::optional<ProxySettings> ProxySettingsProvider::FindCachedAuth(const ProxySettings& proxy,
                                                                   const ProxyCredentials& rejected) {
    const Lock lock(m_mutex);
    std::optional<ProxySettings> found = m_cache.FindProxyCredentials(proxy);
    if (!found && !ApplyDefaultProxyAuth(found.emplace(proxy)))
        return std::nullopt;
    if (m_vault.CredentialsEqual(found->credentials, rejected))
        return std::nullopt;
    VEK_TRACE_INFO(Tracer()) << kProviderTag << "Found cached auth " << *found;
    return found;
}

vek::objptr_t<IProxyAuthenticationAsyncCallback> ProxySettingsProvider::FindPrompt() {
    if (auto prompt = vek::TryGetInterface<IProxyAuthenticationAsyncCallback>(m_services.Locator())) {
        VEK_TRACE_INFO(Tracer()) << kProviderTag << " Use async prompt ";
        return prompt;
    }
    const auto prompt = vek::TryGetInterface<IProxyAuthenticationCallback>(m_services.Locator());
    if (!prompt) {
        VEK_TRACE_ERROR(Tracer()) << kProviderTag << " PromptAuthentication is not supported by product now";
        return nullptr;
    }
    VEK_TRACE_INFO(Tracer()) << kProviderTag << " Use sync prompt ";
    const Lock lock(m_mutex);
    if (!m_threadPoolFacade) {
        const auto factory = vek::objclient::GetInterface<vek::IThreadPoolFactory>(m_services.Locator());
        vek::objptr_t<vek::IThreadPool> pool;
        VEK_CHECK_RESULT(factory->CreateThreadPool(kProxyPoolSettings, nullptr, pool.put()));
        m_threadPoolFacade.emplace(std::move(pool));
    }
    return vek::MakeObject<ProxyAuthSyncToAsyncConverter>(Tracer(), prompt.get(), m_vault, m_threadPoolFacade->Get());
}

void ProxySettingsProvider::AcceptPromptAnswer(ProxySettings& proxy) {
    if (!proxy.credentials.userName.empty()) {
        // The encrypted copies are still those that were rejected.
        VEK_TRACE_INFO(Tracer()) << kProviderTag << "Product returned plaintext creds";
        proxy.credentials.encryptedUserName.clear();
        proxy.credentials.encryptedPassword.clear();
    }
    const Lock lock(m_mutex);
    Secure(proxy.credentials);
    m_cache.UpdateProxyCredentials(proxy);
}

}  // namespace wirehub::proxy
