#pragma once

#include <vek/implements.h>
#include <wirehub/proxy_async_provider.h>

#include <optional>

#include "proxy/thread_pool_facade.h"
#include "tasks/io_context_thread_pool.h"
#include "vek/object/services.h"

namespace wirehub::proxy {

/// The task-based face of the host's blocking provider; it has no proxy state of its own. Called from any thread.
/// Resolutions block a thread of a host pool, and the tasks continue on this object's own thread.
class PplxProxySettingsProvider final : public vek::Implements<proxy_settings_provider::IProxySettingsProvider,
                                                               proxy_settings_provider::IProxySettingsProvider2> {
public:
    explicit PplxProxySettingsProvider(vek::IServiceLocator* locator);
    ~PplxProxySettingsProvider() override;

    pplx::task<ProxyList> ResolveProxy(vek::string_view_t url, std::uint32_t typeMask,
                                       vek::CancellationToken token) override;
    pplx::task<ProxyList> ResolveProxy(vek::string_view_t url, std::uint32_t typeMask, vek::CancellationToken token,
                                       std::uint32_t timeoutMs, std::uint32_t reserved) override;
    pplx::task<proxy_settings_provider::EncryptedProxyCredentials> GetProxyAuthentication(
        const ProxySettings& proxy, vek::CancellationToken token) override;
    pplx::task<ProxySettings> GetProxyAuthentication2(const ProxySettings& proxy,
                                                      vek::CancellationToken token) override;
    void UpdateProxy(vek::string_view_t url, const ProxySettings& proxy, vek::result_t outcome) override;
    void InvalidateCache() override;

private:
    const tasks::TaskScheduler& Scheduler() const noexcept { return m_thread->GetScheduler().GetScheduler(); }

    /// The task that `start` gives, or one that has failed with the result of what it threw.
    template <class Start>
    auto GuardTask(Start start) const -> decltype(start());

    const vek::ServiceLocatorHolder m_services;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::CancellationSource m_lifetime;
    vek::objptr_t<wirehub::IProxySettingsProvider> m_provider;
    vek::objptr_t<tasks::IoContextThreadPool> m_thread;
    std::optional<ProxyThreadPoolFacade> m_pool;
};

}  // namespace wirehub::proxy
