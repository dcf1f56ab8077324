#include "cli/proxy.h"

#include <iostream>

#include "cli/pac_failure_watch.h"
#include "host/proxy_services.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

bool PrintProxies(const ProxyCommand& command, const host::HostOptions& options) {
    constexpr std::uint32_t kTimeoutMs = 30'000;

    host::Host host(options);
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
    return true;
}

}  // namespace

bool RunProxy(const ProxyCommand& command) {
    PacFailureWatch watch(command.pacUrl, vek::TraceLevel{});
    // A detection that ran out of time goes on tracing why until the host has cancelled it, so the watch is asked
    // once the host is gone.
    return PrintProxies(command, watch.HostOptions()) && !watch.FellBack();
}

}  // namespace wirehub::cli
