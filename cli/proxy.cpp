#include "cli/proxy.h"

#include <iostream>

#include "cli/pac_failure_watch.h"
#include "host/proxy_services.h"
#include "vek/text/utf.h"

namespace wirehub::cli {

bool RunProxy(const ProxyCommand& command) {
    constexpr std::uint32_t kTimeoutMs = 30'000;

    PacFailureWatch watch(command.pacUrl, vek::TraceLevel{});
    host::Host host(watch.HostOptions());
    const auto provider = host::RegisterProxyServices(host, {.pacUrl = command.pacUrl});
    ProxyList proxies;
    const vek::result_t result =
        provider->ResolveProxy(vek::text::Utf8ToUtf16(command.url), proxy_type::HTTP, kTimeoutMs, proxies);
    if (vek::Failed(result)) {
        std::cerr << vek::trace::ToText("result=", vek::trace::ResultCodeText{result}, '\n');
        return false;
    }
    if (proxies.empty())
        proxies.emplace_back();
    for (const ProxySettings& proxy : proxies)
        std::cout << (proxy.address.empty() ? "DIRECT" : vek::trace::ToText(proxy.address, ':', proxy.port)) << '\n';
    return !watch.FellBack();
}

}  // namespace wirehub::cli
