/*
 * Turns proxy texts into records and matches hosts against bypass lists. List parsing drops
 * entries that it cannot use and goes on with the rest, while the single-proxy parser reports
 * "none" through an empty address.
 */
#include "proxy/proxy_text.h"

#include <optional>

#include "proxy/split.h"
#include "proxy/system/auto_proxy.h"
#include "vek/network/url.h"
#include "vek/text/parse_number.h"

namespace wirehub::proxy {
namespace {

using vek::wstring_view_t;
using vek::network::ParseUrl;
using vek::text::EqualsNoCase;

constexpr const char16_t* kSeparators = u" ;";

std::optional<ProxySettings> ParseProxyEntry(wstring_view_t entry) {
    // Without a '=' find returns npos, and npos + 1 wraps to 0, so the whole entry is parsed.
    const auto url = ParseUrl(entry.substr(entry.find(u'=') + 1));
    if (url.host.empty())
        return std::nullopt;
    ProxySettings proxy{vek::wstring_t(url.host)};
    if (!url.port.empty()) {
        const auto port = vek::text::ParseUInt16(url.port);
        if (!port)
            return std::nullopt;
        proxy.port = port.value;
    } else if (url.scheme.empty() || url.scheme == u"http") {
        proxy.port = kHttpPort;
    } else if (url.scheme == u"https") {
        proxy.port = kHttpsPort;
    } else {
        // A scheme other than http and https has no default port here, so its entry counts only
        // with an explicit port.
        return std::nullopt;
    }
    return proxy;
}

bool MatchBypassEntry(wstring_view_t host, wstring_view_t entry) {
    if (EqualsNoCase(host, entry) || (entry == u"<local>" && host.find_first_of(u".:") == host.npos))
        return true;
    const wstring_view_t suffix = entry.substr(1);
    // "*.example.com" matches "a.example.com" but not "example.com", which lacks the dot. The size
    // test keeps the subtraction below from wrapping.
    return entry.starts_with(u'*') && host.size() >= suffix.size() &&
           EqualsNoCase(host.substr(host.size() - suffix.size()), suffix);
}

}  // namespace

ProxySettings ParseIeProxyForUrl(wstring_view_t text, wstring_view_t url) {
    const wstring_view_t key = url.starts_with(u"https://") ? u"https=" : u"http=";
    const std::size_t keyed = text.find(key);
    // For an https URL, "http=a:80;https=b:443" leaves "b:443"; a text without keys serves every
    // scheme.
    wstring_view_t value = keyed == text.npos ? text : text.substr(keyed + key.size());
    value = value.substr(0, value.find(u';'));
    if (keyed == text.npos && value.find(u'=') != value.npos)
        return {};  // The entry of another scheme.

    const auto parts = ParseUrl(value);
    // The port ends with its digits: blanks may follow it, and further entries behind them.
    const auto port = vek::text::ParseUInt16(parts.port.substr(0, parts.port.find_first_not_of(u"0123456789")));
    if (!port && !parts.port.empty())
        return {};
    return {vek::wstring_t(parts.host), port.value};
}

ProxyList ParseProxyList(wstring_view_t text) {
    ProxyList proxies;
    for (const wstring_view_t entry : Split(text, kSeparators)) {
        if (auto proxy = ParseProxyEntry(entry))
            proxies.push_back(std::move(*proxy));
    }
    return proxies;
}

bool IsBypassedByList(wstring_view_t list, wstring_view_t url) {
    const wstring_view_t host = ParseUrl(url).host;
    return std::ranges::any_of(Split(list, kSeparators),
                               [host](wstring_view_t entry) { return MatchBypassEntry(host, entry); });
}

}  // namespace wirehub::proxy
