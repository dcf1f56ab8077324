#include "proxy/split.h"
#include "proxy/system/pac_script.h"
#include "vek/text/parse_number.h"
#include "vek/text/utf.h"

namespace wirehub::proxy {
namespace {

using vek::string_view_t;

constexpr std::uint16_t kSocksPort = 1080;

struct Keyword {
    string_view_t name;
    ProxyScheme scheme;
    std::uint16_t defaultPort;
};

constexpr Keyword kKeywords[] = {
    {"PROXY", ProxyScheme::kHttp, kHttpPort},    {"HTTP", ProxyScheme::kHttp, kHttpPort},
    {"HTTPS", ProxyScheme::kHttps, kHttpsPort},  {"SOCKS", ProxyScheme::kSocks, kSocksPort},
    {"SOCKS4", ProxyScheme::kSocks, kSocksPort}, {"SOCKS5", ProxyScheme::kSocks, kSocksPort},
};

/// The script is foreign, and the HTTP clients make a URL of the host: it must not smuggle in anything else.
bool IsHost(string_view_t host) noexcept {
    const bool literal = host.starts_with('[') && host.ends_with(']');
    const string_view_t name = literal ? host.substr(1, host.size() - 2) : host;
    const string_view_t marks = literal ? ":." : "-._";
    return !name.empty() && std::ranges::all_of(name, [marks](char c) {
        return vek::text::IsAlpha(c) || vek::text::IsDigit(c) || marks.find(c) != marks.npos;
    });
}

std::optional<AutoProxyEntry> ParseServer(const Keyword& keyword, string_view_t server) {
    vek::text::ParsedNumber<std::uint16_t> port{keyword.defaultPort};
    if (const std::size_t colon = server.rfind(':'); colon != server.npos && !server.ends_with(']')) {
        port = vek::text::ParseUInt16(server.substr(colon + 1));
        server = server.substr(0, colon);
    }
    if (port.value == 0 || !IsHost(server))
        return std::nullopt;
    return AutoProxyEntry{keyword.scheme, vek::text::ToWide(server), port.value};
}

std::optional<AutoProxyEntry> ParseEntry(string_view_t entry) {
    const auto words = Split(entry, " \t\r\n");
    if (words.size() == 1 && vek::text::EqualsNoCase(words[0], "DIRECT"))
        return AutoProxyEntry{};
    for (const Keyword& keyword : kKeywords) {
        if (words.size() == 2 && vek::text::EqualsNoCase(words[0], keyword.name))
            return ParseServer(keyword, words[1]);
    }
    return std::nullopt;
}

}  // namespace

std::vector<AutoProxyEntry> ParsePacAnswer(string_view_t answer) {
    std::vector<AutoProxyEntry> entries;
    for (const string_view_t text : Split(answer, ";")) {
        if (auto entry = ParseEntry(text))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace wirehub::proxy
