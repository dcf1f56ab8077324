#include "proxy/system/internet_settings.h"

#include <cstdlib>

#include "proxy/split.h"
#include "proxy/system/auto_proxy.h"
#include "vek/network/address_text.h"
#include "vek/network/url.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub::proxy {
namespace {

using vek::text::EqualsNoCase;
using vek::trace::ToText;

vek::string_view_t Variable(const char* name) {
    const char* value = ::secure_getenv(name);
    return vek::text::Trim(value ? value : "");
}

void AppendEntry(std::optional<vek::wstring_t>& list, vek::string_view_t entry) {
    (list ? * list += u';' : list.emplace()) += vek::text::Utf8ToUtf16(entry);
}

void AppendProxy(InternetSettings& settings, vek::string_view_t key, vek::string_view_t value) {
    vek::network::UrlComponents url;
    try {
        url = vek::network::ParseUrl(value);
    } catch (const vek::network::UrlSyntaxError&) {
        return;
    }
    const bool secure = EqualsNoCase(url.scheme, "https");
    if (url.host.empty() || !(secure || url.scheme.empty() || EqualsNoCase(url.scheme, "http")))
        return;
    const vek::string_t port = url.port.empty() ? ToText(secure ? kHttpsPort : kHttpPort) : vek::string_t(url.port);
    AppendEntry(settings.proxy, ToText(key, "=http://", url.host, ':', port));
}

/// By convention a name in `no_proxy` stands for its whole domain, with or without a leading dot.
void AppendBypass(InternetSettings& settings, vek::string_view_t entry) {
    const auto address = vek::network::ParseIpAddress(entry);
    if (address && address->IsIpv6() && !entry.starts_with('['))
        return AppendEntry(settings.proxyBypass, ToText('[', entry, ']'));
    if (address || entry.starts_with('*') || entry.starts_with('<'))
        return AppendEntry(settings.proxyBypass, entry);
    if (const vek::string_view_t domain = vek::text::Trim(entry, "."); !domain.empty())
        AppendEntry(settings.proxyBypass, ToText(domain, ";*.", domain));
}

}  // namespace

InternetSettings ReadInternetSettings() {
    InternetSettings settings;
    if (const vek::string_view_t url = Variable("auto_proxy"); !url.empty())
        settings.autoConfigUrl = vek::text::Utf8ToUtf16(url);
    else
        settings.autoDetect = ::secure_getenv("auto_proxy") != nullptr;
    AppendProxy(settings, "http", Variable("http_proxy"));
    AppendProxy(settings, "https", Variable("https_proxy"));
    for (const vek::string_view_t entry : Split(Variable("no_proxy"), ",; \t"))
        AppendBypass(settings, entry);
    return settings;
}

}  // namespace wirehub::proxy
