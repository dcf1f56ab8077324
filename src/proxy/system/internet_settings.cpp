#include "proxy/system/internet_settings.h"

#include <optional>

#include "proxy/credential_vault.h"
#include "proxy/system/auto_proxy.h"
#include "proxy/system/environment_settings.h"
#include "vek/network/url.h"
#include "vek/text/ascii.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub::proxy {
namespace {

using vek::text::EqualsNoCase;
using vek::trace::ToText;

/// Without the blanks around it; empty where it is not set.
vek::string_view_t Setting(const char* lower, const char* upper = nullptr) {
    const char* const value = EnvironmentSetting(lower, upper);
    return vek::text::Trim(value ? value : "");
}

void AppendEntry(std::optional<vek::wstring_t>& list, vek::string_view_t entry) {
    (list ? * list += u';' : list.emplace()) += vek::text::Utf8ToUtf16(entry);
}

/// A piece of a URL's login, with its escapes undone, in a buffer that is wiped; none when it is not UTF-8.
std::optional<vek::CompactString16> DecodeLoginPart(vek::string_view_t text) {
    vek::CompactString bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::uint8_t high = 0;
        std::uint8_t low = 0;
        if (text[at] == '%' && at + 2 < text.size() && vek::text::HexDigitValue(text[at + 1], high) &&
            vek::text::HexDigitValue(text[at + 2], low)) {
            bytes += static_cast<char>(high << 4 | low);
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    vek::CompactString16 decoded;
    for (vek::string_view_t rest = bytes; !rest.empty();) {
        char32_t codePoint = 0;
        const std::size_t used = vek::text::DecodeUtf8(rest, codePoint);
        if (used == 0)
            return std::nullopt;
        decoded += vek::text::EncodeUtf16(codePoint).View();
        rest.remove_prefix(used);
    }
    return decoded;
}

/// False for a login that cannot be read.
bool ReadLogin(const vek::network::UrlComponents& url, const CredentialVault& vault, ProxyCredentials& login) {
    if (url.login.empty() && url.password.empty())
        return true;
    const auto user = DecodeLoginPart(url.login);
    auto password = DecodeLoginPart(url.password);
    if (!user || !password)
        return false;
    login.userName = vek::wstring_view_t(*user);
    login.password = std::move(*password);
    if (vault.HasCryptor())
        vault.EncryptAndWipe(login);
    return true;
}

void AppendProxy(InternetSettings& settings, vek::string_view_t key, vek::string_view_t value,
                 const CredentialVault& vault, ProxyCredentials& login) {
    vek::network::UrlComponents url;
    try {
        url = vek::network::ParseUrl(value);
    } catch (const vek::network::UrlSyntaxError&) {
        return;
    }
    const bool secure = EqualsNoCase(url.scheme, "https");
    if (url.host.empty() || !(secure || url.scheme.empty() || EqualsNoCase(url.scheme, "http")))
        return;
    // The proxy is reached without TLS whatever the URL says, and a login that its user meant to send inside TLS must
    // not travel in the clear.
    if (!secure && !ReadLogin(url, vault, login))
        return;
    const vek::string_t port = url.port.empty() ? ToText(secure ? kHttpsPort : kHttpPort) : vek::string_t(url.port);
    AppendEntry(settings.proxy, ToText(key, "=http://", url.host, ':', port));
}

}  // namespace

InternetSettings ReadInternetSettings(const CredentialVault& vault) {
    InternetSettings settings;
    if (const auto autoProxy = AutoProxySetting(); autoProxy && !autoProxy->empty())
        settings.autoConfigUrl = vek::text::Utf8ToUtf16(*autoProxy);
    else
        settings.autoDetect = autoProxy.has_value();
    AppendProxy(settings, "http", Setting("http_proxy"), vault, settings.httpLogin);
    AppendProxy(settings, "https", Setting("https_proxy", "HTTPS_PROXY"), vault, settings.httpsLogin);
    settings.noProxy = ParseNoProxy(Setting("no_proxy", "NO_PROXY"));
    return settings;
}

}  // namespace wirehub::proxy
