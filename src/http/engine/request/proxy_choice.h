#pragma once

#include "http/common/plaintext_auth.h"
#include "http/engine/request/request_context.h"

namespace wirehub::http::engine {

/// The proxies for a request's URL, and all its dealings with the provider that named them. It keeps
/// RequestContext::proxy pointing at the current one.
class ProxyChoice {
public:
    enum class Prompt {
        kAnswered,  ///< The current proxy has new credentials.
        kDeclined,  ///< There is nobody to ask, or the user has cancelled.
        kFailed,
    };

    explicit ProxyChoice(RequestContext& request);

    /// Replaces the list. The provider has the connect time-out to itself, and the timer starts anew afterwards.
    tasks::Async<> GetProxySettings();

    ProxySettings& Current() noexcept { return m_proxies[m_index]; }
    const ProxyList& Proxies() const noexcept { return m_proxies; }
    std::size_t Count() const noexcept { return m_proxies.size(); }
    bool HasNext() const noexcept { return m_index + 1 < m_proxies.size(); }
    bool HasUserName() const { return HasUserName(m_index); }

    /// The current proxy's credentials in plain text. Each proxy's are decrypted once, when first asked for.
    const PlaintextAuth& GetLogin() const { return GetLogin(m_index); }

    /// False when none is left.
    bool NextProxy();

    /// The connect timer rests meanwhile.
    tasks::Async<Prompt> RequestProxyCredentials();

    /// Tells the provider how the current proxy, or the direct way, has done.
    void ReportProxyResult(vek::result_t result, std::uint16_t httpStatus) const;

private:
    pplx::task<ProxyList> AskProvider() const;
    void Select(std::size_t index);
    bool HasUserName(std::size_t index) const;
    const PlaintextAuth& GetLogin(std::size_t index) const;
    void UpdateProxyAuthentication() const;
    void UpdateProxyAuthenticationFailed(std::uint16_t httpStatus, vek::result_t result) const;

    RequestContext& m_request;
    const vek::TracerRef m_tracer;

    // Null for a request that brings its own proxy.
    proxy_settings_provider::IProxySettingsProvider* const m_provider;
    const vek::objptr_t<proxy_settings_provider::IProxySettingsProvider2> m_provider2;

    ProxyList m_proxies;
    std::size_t m_index = 0;

    /// One for each proxy; empty until its credentials are needed.
    mutable std::vector<std::optional<PlaintextAuth>> m_logins;
};

}  // namespace wirehub::http::engine
