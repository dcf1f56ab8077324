/*
 * Turns the host's proxy options into settings for the module's provider, and registers that
 * provider with the objects around it. A fixed proxy wins over a PAC URL, and the detector is made
 * only when there is no fixed proxy. The detector and the prompt enter the locator before the
 * provider is made, so they can be found from the start.
 */
#include "host/proxy_services.h"

#include <wirehub/proxy_async_provider.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "vek/error/guard.h"
#include "vek/network/url.h"
#include "vek/object/services.h"
#include "vek/text/parse_number.h"
#include "vek/text/utf.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

class Prompt final : public vek::Implements<IProxyAuthenticationCallback> {
public:
    explicit Prompt(std::function<bool(ProxySettings&)> ask) : m_ask(std::move(ask)) {}

    vek::result_t PromptAuthentication(std::uint32_t, ProxySettings& proxy) override {
        // The guard keeps an exception of the host's callback from crossing into the module.
        // Declining is reported as kAccessDenied.
        return vek::Guard(vek::NullTracer(), [&] { return m_ask(proxy) ? vek::kOk : vek::kAccessDenied; });
    }

private:
    const std::function<bool(ProxySettings&)> m_ask;
};

template <class I, class T>
void RegisterAs(const Host& host, const vek::objptr_t<T>& object) {
    host.Locator()->Register<I>(vek::query_interface_cast<I>(object.get()));
}

}  // namespace

ProxySettings ParseFixedProxy(const std::string& text) {
    const auto url = vek::network::ParseUrl(text);
    const auto port = vek::text::ParseUInt16(url.port);
    VEK_REQUIRE(
        !url.host.empty() && port.value != 0 && url.login.empty() && (url.scheme.empty() || url.scheme == "http"),
        vek::kInvalidArgument, "A proxy is given as HOST:PORT");
    return {vek::text::ToWide(url.host), port.value};
}

bool MayNeedProxy(const ProxyOptions& options) {
    // A variable that is set but empty still counts, because getenv then returns a pointer that is
    // not null. HTTP_PROXY in capitals is not looked at.
    return !options.fixedProxy.empty() || !options.pacUrl.empty() ||
           std::ranges::any_of(std::array{"http_proxy", "https_proxy", "HTTPS_PROXY", "auto_proxy", "AUTO_PROXY"},
                               std::getenv);
}

vek::objptr_t<IProxySettingsProvider> RegisterProxyServices(Host& host, const ProxyOptions& options) {
    ProxyProviderSettings settings{.mode = ProxyMode::kAuto, .proxyForLocals = true};
    if (!options.fixedProxy.empty()) {
        settings.mode = ProxyMode::kManual;
        settings.proxy = ParseFixedProxy(options.fixedProxy);
    } else {
        // setenv changes the whole process and may not run while another thread reads the
        // environment. It comes before the detector is made, so that the detector cannot see the
        // old value.
        if (!options.pacUrl.empty())
            VEK_CHECK(::setenv("auto_proxy", options.pacUrl.c_str(), 1) == 0, "Cannot set auto_proxy");
        RegisterAs<IProxyDetector>(host, host.Create<IProxyDetector>(kProxyDetectorClassId));
    }
    // This has to follow the branch above, where a fixed proxy replaces `settings.proxy` as a
    // whole, credentials included.
    settings.proxy.credentials = options.credentials;
    if (options.prompt)
        host.Locator()->Register<IProxyAuthenticationCallback>(vek::MakeObject<Prompt>(options.prompt));

    auto provider = host.Create<IProxySettingsProvider>(kProxySettingsProviderClassId);
    // Applied before the provider is registered, so nobody can find it in the locator without its
    // settings.
    VEK_CHECK_RESULT(vek::query_interface_cast<IProxySettingsSetter>(provider.get())->SetSettings(&settings));
    RegisterAs<IProxySettingsProvider>(host, provider);
    RegisterAs<IProxySettingsCacheControl>(host, provider);

    // A second object, made once the provider is in the locator. It shares an interface name with
    // the provider, but that interface belongs to another namespace and is registered separately.
    const auto tasks = host.Create<proxy_settings_provider::IProxySettingsProvider>(kPplxProxySettingsProviderClassId);
    RegisterAs<proxy_settings_provider::IProxySettingsProvider>(host, tasks);
    RegisterAs<proxy_settings_provider::IProxySettingsProvider2>(host, tasks);
    return provider;
}

}  // namespace wirehub::host
