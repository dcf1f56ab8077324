#include "http/common/url_reference.h"

#include "vek/text/ascii.h"

namespace wirehub::http {
namespace {

/// Takes from the front of `text` everything before the first of `delimiters`.
vek::string_view_t TakeUntil(vek::string_view_t& text, vek::string_view_t delimiters, std::size_t from = 0) {
    const vek::string_view_t taken = text.substr(0, text.find_first_of(delimiters, from));
    text.remove_prefix(taken.size());
    return taken;
}

/// Takes the scheme with its colon, when there is one.
vek::string_view_t TakeScheme(vek::string_view_t& text) {
    const auto end = std::ranges::find_if_not(text, [](char c) {
        return vek::text::IsAlpha(c) || vek::text::IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
    if (end == text.end() || *end != ':' || !vek::text::IsAlpha(text.front()))
        return {};
    const vek::string_view_t scheme(text.begin(), end + 1);
    text.remove_prefix(scheme.size());
    return scheme;
}

/// `path` is empty or starts with "/".
vek::string_t RemoveDotSegments(vek::string_view_t path) {
    vek::string_t clean;
    while (!path.empty()) {
        const vek::string_view_t segment = TakeUntil(path, "/", 1);
        if (segment == "/.." && !clean.empty())
            clean.resize(clean.rfind('/'));
        if (segment != "/." && segment != "/..")
            clean += segment;
        else if (path.empty())
            clean += '/';
    }
    return clean;
}

}  // namespace

vek::string_t ResolveUrlReference(const vek::network::UrlComponents& base, vek::string_view_t reference) {
    vek::string_view_t rest = reference;
    const vek::string_view_t scheme = TakeScheme(rest);
    const vek::string_view_t authority = rest.starts_with("//") ? TakeUntil(rest, "/?#", 2) : "";
    if (!scheme.empty() && authority.empty())
        return vek::string_t(reference);
    const vek::string_view_t path = TakeUntil(rest, "?#");

    const vek::string_view_t baseScheme = base.scheme.empty() ? "http" : base.scheme;
    if (!authority.empty()) {
        vek::string_t url = scheme.empty() ? vek::string_t(baseScheme) + ':' : vek::string_t(scheme);
        return url.append(authority).append(RemoveDotSegments(path)).append(rest);
    }

    vek::string_t url = vek::network::ComposeUrl(vek::network::UrlComponents{
        .scheme = baseScheme, .login = base.login, .password = base.password, .host = base.host, .port = base.port});
    if (path.empty()) {
        url.append("/").append(base.path);
        if (!rest.starts_with('?') && (!base.query.empty() || base.emptyQuery))
            url.append("?").append(base.query);
    } else if (path.starts_with('/')) {
        url += RemoveDotSegments(path);
    } else {
        const vek::string_view_t folder = base.path.substr(0, base.path.rfind('/') + 1);
        url += RemoveDotSegments(vek::string_t("/").append(folder).append(path));
    }
    return url.append(rest);
}

}  // namespace wirehub::http
