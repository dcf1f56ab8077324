#include "proxy/system/wpad.h"

#include <filesystem>
#include <fstream>
#include <map>

#include "proxy/split.h"
#include "proxy/system/name_lookup.h"
#include "proxy/system/public_suffix.h"
#include "proxy/trace_tags.h"
#include "vek/security/impersonation.h"
#include "vek/text/parse_number.h"
#include "vek/trace/to_text.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {
namespace {

namespace fs = std::filesystem;
using vek::string_view_t;
using vek::text::Trim;

struct LeaseFolder {
    const char* path;
    string_view_t extension;
};

constexpr LeaseFolder kLeaseFolders[] = {
    {"/run/systemd/netif/leases", ""},
    {"/run/NetworkManager/devices", ""},
    {"/var/lib/dhcp", ".leases"},
    {"/var/lib/dhclient", ".leases"},
};

constexpr std::uintmax_t kLargestLeaseFile = 1 << 20;

bool SkipPrefix(string_view_t& text, string_view_t prefix) noexcept {
    const bool found = text.starts_with(prefix);
    text.remove_prefix(found ? prefix.size() : 0);
    return found;
}

/// Reads "687474" and "68:74:74:a" alike.
vek::string_t DecodeHex(string_view_t text) {
    vek::string_t bytes;
    for (string_view_t group : Split(text, ":")) {
        for (; !group.empty(); group.remove_prefix(std::min<std::size_t>(2, group.size()))) {
            std::uint8_t byte = 0;
            for (std::uint8_t digit = 0; const char c : group.substr(0, 2)) {
                if (!vek::text::HexDigitValue(c, digit))
                    return {};
                byte = static_cast<std::uint8_t>(byte << 4 | digit);
            }
            bytes += static_cast<char>(byte);
        }
    }
    return bytes;
}

/// A value as dhclient writes it: hexadecimal, or in quotes with octal escapes for what cannot be printed.
vek::string_t DecodeDhclientValue(string_view_t value) {
    if (!value.starts_with('"'))
        return DecodeHex(value);
    vek::string_t text(Trim(value, "\""));
    text.resize(std::min(text.find("\\0"), text.size()));
    std::erase(text, '\\');
    return text;
}

/// `when` is "never", "epoch 1700000000" or a weekday's number and a date in UTC.
bool HasPassed(string_view_t when, std::time_t now) {
    if (SkipPrefix(when, "epoch "))
        return vek::text::ParseUInt32(when.substr(0, when.find(';'))).value <= now;
    std::tm date{};
    return ::strptime(vek::string_t(when).c_str(), "%w %Y/%m/%d %T", &date) && ::timegm(&date) <= now;
}

/// Newest first: an old file may be all that is left of another network.
std::multimap<fs::file_time_type, fs::path, std::greater<>> ListLeaseFiles() {
    std::multimap<fs::file_time_type, fs::path, std::greater<>> files;
    for (const LeaseFolder& folder : kLeaseFolders) {
        std::error_code error;
        for (fs::directory_iterator entry(folder.path, error), end; entry != end; entry.increment(error)) {
            // The size of whatever is no regular file is the largest number.
            if (entry->path().extension() == folder.extension && entry->file_size(error) <= kLargestLeaseFile)
                files.emplace(entry->last_write_time(error), entry->path());
        }
    }
    return files;
}

std::optional<vek::string_t> DiscoverByDhcp() {
    const vek::security::ScopedRevertToSelf asProcess;
    for (const auto& [time, path] : ListLeaseFiles()) {
        std::ifstream file(path);
        if (auto url = FindPacUrlInLeases(std::string(std::istreambuf_iterator(file), {}), std::time(nullptr)))
            return url;
    }
    return std::nullopt;
}

std::optional<vek::string_t> DiscoverByDns(vek::ITracer* tracer, const vek::CancellationToken& token) {
    const PublicSuffixList suffixes;
    for (const std::string& configured : ReadSearchDomains()) {
        if (token.IsCancellationRequested())
            break;
        const string_view_t domain = Trim(configured, ".");
        const vek::string_t host = vek::trace::ToText("wpad.", domain);
        if (domain.empty())
            continue;
        if (suffixes.IsPublicSuffix(domain)) {
            VEK_TRACE_WARNING(tracer) << kDetectorTag << "WPAD does not ask for " << host << ": " << domain
                                      << " is a public suffix";
            continue;
        }
        // Asked as the full name that it is: once its servers fail, the resolver tries a name below each search
        // domain as well.
        VEK_TRACE_DEBUG(tracer) << kDetectorTag << "WPAD asks for " << host;
        const auto addresses = LookUpHost(host + '.', token);
        if (!addresses)
            VEK_TRACE_INFO(tracer) << kDetectorTag << "WPAD gave up asking for " << host;
        else if (!addresses->empty())
            return "http://" + host + "/wpad.dat";
    }
    return std::nullopt;
}

}  // namespace

std::optional<vek::string_t> DiscoverPacUrl(vek::ITracer* tracer, const vek::CancellationToken& token) {
    const auto url = DiscoverByDhcp();
    return url ? url : DiscoverByDns(tracer, token);
}

std::optional<vek::string_t> FindPacUrlInLeases(string_view_t file, std::time_t now) {
    vek::string_t url;
    bool expired = false;
    for (string_view_t line : Split(file, "\n")) {
        line = Trim(line, " \t\r;");
        if (line == "lease {") {
            // dhclient appends each new lease to the old ones.
            url.clear();
            expired = false;
        } else if (SkipPrefix(line, "expire ")) {
            expired = HasPassed(line, now);
        } else if (SkipPrefix(line, "option wpad ") || SkipPrefix(line, "option unknown-252 ")) {
            url = DecodeDhclientValue(line);
        } else if (SkipPrefix(line, "OPTION_252=")) {
            url = DecodeHex(line);
        } else if (SkipPrefix(line, "dhcp4.wpad=") || SkipPrefix(line, "wpad=")) {
            url = line;
        }
    }
    // Servers like to end the URL with a line feed or a zero.
    url.erase(std::ranges::find_if(url, [](unsigned char c) { return c <= ' '; }), url.end());
    if (expired || !(vek::text::StartsWithNoCase(url, "http://") || vek::text::StartsWithNoCase(url, "https://")))
        return std::nullopt;
    return url;
}

}  // namespace wirehub::proxy
