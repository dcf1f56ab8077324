#include "proxy/system/no_proxy.h"

#include <algorithm>

#include "proxy/split.h"
#include "proxy/system/auto_proxy.h"
#include "proxy/system/name_lookup.h"
#include "vek/network/address_text.h"
#include "vek/network/url.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"
#include "vek/text/utf.h"

namespace wirehub::proxy {
namespace {

using vek::string_view_t;
using vek::network::IpAddress;

/// The text of an entry, cut into its parts.
struct EntryText {
    string_view_t host;
    string_view_t prefix;
    string_view_t port;
    bool hasPrefix = false;
    bool hasPort = false;
};

/// "[address]" and "[address/bits]" may carry a port; a bare IPv6 address or network, with its colons, cannot.
std::optional<EntryText> CutEntry(string_view_t entry) {
    EntryText text;
    string_view_t rest;
    if (entry.starts_with('[')) {
        const std::size_t close = entry.find(']');
        if (close == entry.npos)
            return std::nullopt;
        text.host = entry.substr(1, close - 1);
        rest = entry.substr(close + 1);
        if (rest.starts_with('/')) {
            const std::size_t colon = rest.find(':');
            text.prefix = rest.substr(1, colon == rest.npos ? rest.npos : colon - 1);
            text.hasPrefix = true;
            rest = colon == rest.npos ? string_view_t() : rest.substr(colon);
        }
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
    } else if (std::ranges::count(entry, ':') == 1) {
        const std::size_t colon = entry.find(':');
        text.host = entry.substr(0, colon);
        rest = entry.substr(colon);
    } else {
        text.host = entry;
    }
    if (!rest.empty()) {
        text.port = rest.substr(1);
        text.hasPort = true;
    }
    if (const std::size_t slash = text.host.find('/'); slash != text.host.npos && !text.hasPrefix) {
        text.prefix = text.host.substr(slash + 1);
        text.host = text.host.substr(0, slash);
        text.hasPrefix = true;
    }
    return text;
}

std::optional<NoProxyEntry> ParseEntry(string_view_t entry) {
    if (entry == "*")
        return NoProxyEntry{.everyHost = true};
    const auto text = CutEntry(entry);
    if (!text)
        return std::nullopt;
    NoProxyEntry parsed;
    if (text->hasPort) {
        const auto port = vek::text::ParseUInt16(text->port);
        if (!port || port.value == 0)
            return std::nullopt;
        parsed.port = port.value;
    }

    if (const auto address = vek::network::ParseIpAddress(text->host)) {
        const auto bits = text->hasPrefix ? vek::text::ParseUnsigned<unsigned>(text->prefix)
                                          : vek::text::ParsedNumber<unsigned>{.value = Network::WidthOf(*address)};
        if (!bits)
            return std::nullopt;
        parsed.network = Network::Of(*address, bits.value);
        return parsed.network ? std::optional(std::move(parsed)) : std::nullopt;
    }
    string_view_t name = text->host;
    if (name.starts_with("*."))
        name.remove_prefix(1);
    name = vek::text::Trim(name, ".");
    if (text->hasPrefix || name.empty() || name.find_first_of("*[]") != name.npos)
        return std::nullopt;
    parsed.domain = vek::text::ToLowerAscii(name);
    return parsed;
}

bool Matches(const NoProxyEntry& entry, string_view_t host, const std::optional<IpAddress>& address,
             std::uint16_t port) {
    if (entry.port != 0 && entry.port != port)
        return false;
    if (entry.everyHost)
        return true;
    if (entry.network)
        return address && entry.network->Contains(*address);
    return host == entry.domain || (host.size() > entry.domain.size() && host.ends_with(entry.domain) &&
                                    host[host.size() - entry.domain.size() - 1] == '.');
}

}  // namespace

NoProxyList ParseNoProxy(vek::string_view_t text) {
    NoProxyList list;
    for (const string_view_t entry : Split(text, ",; \t")) {
        if (auto parsed = ParseEntry(entry))
            list.push_back(std::move(*parsed));
    }
    return list;
}

bool IsBypassedByNoProxy(const NoProxyList& list, vek::wstring_view_t url) {
    if (list.empty())
        return false;
    const vek::string_t text = vek::text::Utf16ToUtf8(url);
    const auto parts = vek::network::ParseUrl(text);
    const vek::string_t host = vek::text::ToLowerAscii(vek::text::Trim(StripBrackets(parts.host), "."));
    const bool secure = vek::text::EqualsNoCase(parts.scheme, "https");
    const std::uint16_t port =
        parts.port.empty() ? (secure ? kHttpsPort : kHttpPort) : vek::text::ParseUInt16(parts.port).value;
    const auto address = vek::network::ParseIpAddress(host);
    return std::ranges::any_of(list, [&](const NoProxyEntry& entry) { return Matches(entry, host, address, port); });
}

}  // namespace wirehub::proxy
