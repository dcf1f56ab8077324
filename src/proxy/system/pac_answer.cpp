#include "proxy/system/pac_script.h"

#include <variant>

#include "proxy/split.h"
#include "vek/text/ascii.h"
#include "vek/text/parse_number.h"
#include "vek/text/utf.h"

namespace wirehub::proxy {
namespace {

using vek::string_view_t;

constexpr std::uint16_t kSocksPort = 1080;

constexpr string_view_t kNoTlsToProxies =
    "TLS to a proxy is not supported, and the requests would go to it in the clear";
constexpr string_view_t kUnknownKeyword = "an unknown keyword";
constexpr string_view_t kMalformed = "no keyword and server";
constexpr string_view_t kBadServer = "no valid host and port";

struct Keyword {
    string_view_t name;
    ProxyScheme scheme;
    std::uint16_t defaultPort;
};

// HTTPS is none of these: its proxy is reached over TLS.
constexpr Keyword kKeywords[] = {
    {"PROXY", ProxyScheme::kHttp, kHttpPort},    {"HTTP", ProxyScheme::kHttp, kHttpPort},
    {"SOCKS", ProxyScheme::kSocks, kSocksPort},  {"SOCKS4", ProxyScheme::kSocks, kSocksPort},
    {"SOCKS5", ProxyScheme::kSocks, kSocksPort},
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

/// The entry, or why it cannot be used.
std::variant<AutoProxyEntry, string_view_t> ParseEntry(string_view_t entry) {
    const auto words = Split(entry, " \t\r\n");
    if (words.size() == 1 && vek::text::EqualsNoCase(words[0], "DIRECT"))
        return AutoProxyEntry{};
    if (words.size() != 2)
        return kMalformed;
    if (vek::text::EqualsNoCase(words[0], "HTTPS"))
        return kNoTlsToProxies;
    const auto keyword = std::ranges::find_if(
        kKeywords, [&](const Keyword& known) { return vek::text::EqualsNoCase(words[0], known.name); });
    if (keyword == std::end(kKeywords))
        return kUnknownKeyword;
    if (auto parsed = ParseServer(*keyword, words[1]))
        return std::move(*parsed);
    return kBadServer;
}

}  // namespace

PacAnswer ParsePacAnswer(string_view_t answer) {
    PacAnswer parsed;
    for (const string_view_t text : Split(answer, ";")) {
        const string_view_t entry = vek::text::Trim(text, " \t\r\n");
        if (entry.empty())
            continue;
        auto outcome = ParseEntry(entry);
        if (auto* usable = std::get_if<AutoProxyEntry>(&outcome))
            parsed.entries.push_back(std::move(*usable));
        else
            parsed.skipped.push_back({vek::string_t(entry), std::get<string_view_t>(outcome)});
    }
    return parsed;
}

}  // namespace wirehub::proxy
