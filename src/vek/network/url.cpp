/*
 * Splits a URL into its components and composes one from them, for narrow and wide text.
 * ParseUrlParts judges by the first delimiter and the slashes behind it whether a scheme, an
 * authority or just a path follows, and hands the rest to the functions that cut it up. Components
 * such as the scheme and the query are views into the parsed text, which must outlive them. The
 * empty flags tell a piece that is present but empty from an absent one, and Compose relies on
 * them. Syntax errors are thrown as UrlSyntaxError.
 */
#include "vek/network/url.h"

#include <algorithm>
#include <optional>

#include "vek/text/ascii.h"

namespace vek::network {
namespace {

template <class Char>
using View = std::basic_string_view<Char>;

constexpr const char* kPasswordWithoutLogin = "URL string can not contain password without a user name";
constexpr const char* kPortWithoutHost = "URL string can not contain port without a host name or address";

void Require(bool condition, const char* message) {
    if (!condition)
        throw UrlSyntaxError(message);
}

/// The position of the first of the delimiters, or the length.
template <class Char>
std::size_t FindAny(View<Char> text, string_view_t delimiters) noexcept {
    return std::ranges::find_first_of(text, delimiters) - text.begin();
}

template <class Char>
std::size_t FindUrlDelimiter(View<Char> text) noexcept {
    return FindAny(text, ":?/@#");
}

/// Shortens `text` to what stands before the first `delimiter`, and returns what stood behind it.
template <class Char>
std::optional<View<Char>> CutAt(View<Char>& text, char delimiter) noexcept {
    const std::size_t position = text.find(delimiter);
    if (position == text.npos)
        return std::nullopt;
    // The exchange hands back the old text while `text` becomes the front part: "a?b" leaves "a"
    // and returns "b". For "a?" the result is an empty view, not nullopt, which is what sets the
    // empty flags.
    return std::exchange(text, text.substr(0, position)).substr(position + 1);
}

template <class Char>
bool EqualsSchemeNoCase(View<Char> text, string_view_t lowerCase) noexcept {
    // Only `text` is lowered, so the other argument must be in lower case already.
    return std::ranges::equal(text, lowerCase, {}, text::ToLowerAscii<Char>);
}

template <class Char>
bool IsOpaqueScheme(View<Char> scheme) noexcept {
    return EqualsSchemeNoCase(scheme, "mailto") || EqualsSchemeNoCase(scheme, "blob");
}

template <class Char>
bool IsValidScheme(View<Char> name) noexcept {
    return !name.empty() && text::IsAlpha(name.front()) && std::ranges::all_of(name, [](Char c) {
        return text::IsAlpha(c) || text::IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

template <class Char>
void ParsePathQueryFragment(View<Char> text, BasicUrlComponents<Char>& url) noexcept {
    // The fragment goes first because a "?" behind "#" belongs to it: "p#f?x" has the fragment
    // "f?x" and no query.
    if (const auto fragment = CutAt(text, '#')) {
        url.fragment = *fragment;
        url.emptyFragment = fragment->empty();
    }
    if (const auto query = CutAt(text, '?')) {
        url.query = *query;
        url.emptyQuery = query->empty();
    }
    url.path = text;
}

template <class Char>
void ParseUserInfo(View<Char> text, BasicUrlComponents<Char>& url) {
    // The first colon divides, so a password may contain more of them: "u:a:b" gives the password
    // "a:b".
    if (const auto password = CutAt(text, ':')) {
        url.password = *password;
        url.emptyPassword = password->empty();
    }
    url.login = text;
    url.emptyLogin = text.empty();
    Require(!url.login.empty() || url.password.empty(), kPasswordWithoutLogin);
}

template <class Char>
void ParseHostAndPort(View<Char> text, BasicUrlComponents<Char>& url) {
    std::size_t hostLength = FindAny(text, ":");
    // Colons inside brackets are part of the address. "[::1]:80" gives the host "[::1]", brackets
    // included, and the port "80".
    if (text.starts_with('[')) {
        const std::size_t bracket = text.find(']');
        Require(bracket != text.npos, "Host name is specified the IPv6 address, which is not closed by ']'");
        hostLength = bracket + 1;
    }
    url.host = text.substr(0, hostLength);
    if (text.substr(hostLength).starts_with(':')) {
        url.port = text.substr(hostLength + 1);
        Require(!url.port.empty() || !url.scheme.empty(),
                "If URL without scheme contains a colon after host it must contain a port after colon");
    }
    Require(!url.host.empty() || url.port.empty(), kPortWithoutHost);
}

/// Parses the authority and all that follows it.
template <class Char>
void ParseAuthority(View<Char> text, BasicUrlComponents<Char>& url) {
    Require(!text.empty(), "No authority information or path present after URL scheme");
    View<Char> authority = text.substr(0, FindAny(text, "/?#"));
    text.remove_prefix(authority.size());

    // The last "@" divides, so "u:p@q@h" has the password "p@q" and the host "h".
    if (const std::size_t at = authority.rfind('@'); at != text.npos) {
        ParseUserInfo(authority.substr(0, at), url);
        authority.remove_prefix(at + 1);
    }
    ParseHostAndPort(authority, url);
    Require(!url.host.empty() || url.login.empty(),
            "URL string con not contain user information without a host name or address");
    ParsePathQueryFragment(text.substr(text.starts_with('/') ? 1 : 0), url);
}

/// Without "//" behind it, the first colon may also lead to a port or to a password.
template <class Char>
bool StartsWithScheme(View<Char> name, View<Char> rest) noexcept {
    const View<Char> word = rest.substr(0, FindUrlDelimiter(rest));
    const View<Char> behind = rest.substr(word.size());
    // In "localhost:80/x" the word "80" is a port, and in "user:pw@h" the "@" marks a password, so
    // neither has a scheme; "news:abc" has one.
    const bool isPort = (behind.empty() || behind.starts_with('/')) && std::ranges::all_of(word, text::IsDigit);
    return !isPort && !behind.starts_with('@') && IsValidScheme(name);
}

template <class Char>
void ParseUrlParts(View<Char> text, BasicUrlComponents<Char>& url) {
    const View<Char> name = text.substr(0, FindUrlDelimiter(text));
    if (!text.substr(name.size()).starts_with(':'))
        return ParseAuthority(text, url);

    const View<Char> rest = text.substr(name.size() + 1);
    // With nothing but slashes, or nothing at all, the search finds no position and the length is
    // the count.
    const std::size_t slashes = std::min(rest.find_first_not_of('/'), rest.size());
    // Set ahead of the branches, since ParseHostAndPort looks at it; the last branch takes it
    // back.
    url.scheme = name;
    if (IsOpaqueScheme(name))
        return ParsePathQueryFragment(rest, url);
    if (EqualsSchemeNoCase(name, "file") && slashes != 2)
        return ParsePathQueryFragment(rest.substr(slashes < 4 ? slashes : 2), url);
    if (slashes >= 2)
        return ParseAuthority(rest.substr(2), url);
    if (StartsWithScheme(name, rest))
        return ParsePathQueryFragment(rest, url);
    // The supposed scheme was a host or a login, so the whole text is parsed again as an
    // authority.
    url.scheme = {};
    ParseAuthority(text, url);
}

template <class Char>
BasicUrlComponents<Char> SkipUrlPrefixAndParse(View<Char> text) {
    constexpr string_view_t kPrefix = "url:";
    // substr stops at the end of a shorter text, which then simply does not match.
    if (EqualsSchemeNoCase(text.substr(0, kPrefix.size()), kPrefix))
        text.remove_prefix(kPrefix.size());
    BasicUrlComponents<Char> url;
    // Empty text, or a bare "url:", yields empty components rather than an error.
    if (!text.empty())
        ParseUrlParts(text, url);
    return url;
}

/// Whether a piece is there, be it empty.
template <class Char>
bool CheckEmptyFlag(View<Char> piece, bool emptyFlag, const std::string& name) {
    // A flag beside a non-empty piece contradicts it, and is refused rather than resolved one way
    // or the other.
    if (!piece.empty() && emptyFlag)
        throw UrlSyntaxError("URL " + name + " information is not consistent, empty " + name +
                             " flag is set with non-empty " + name);
    return emptyFlag || !piece.empty();
}

template <class Char>
void AppendAuthority(const BasicUrlComponents<Char>& url, basic_string_t<Char>& text) {
    // An empty login with its flag set still writes the "@", but a password is written only after
    // a non-empty login.
    if (CheckEmptyFlag(url.login, url.emptyLogin, "login")) {
        text += url.login;
        if (!url.login.empty() && CheckEmptyFlag(url.password, url.emptyPassword, "password"))
            (text += ':') += url.password;
        text += '@';
    }
    // A colon in the host means an IPv6 address without brackets; they are added so that a port
    // stays recognizable, as in "[::1]:80".
    if (url.host.find(':') != url.host.npos && !url.host.starts_with('['))
        ((text += '[') += url.host) += ']';
    else
        text += url.host;
    if (!url.port.empty())
        (text += ':') += url.port;
}

template <class Char>
basic_string_t<Char> Compose(const BasicUrlComponents<Char>& url) {
    // Three for "://", two for the ":" and "@" of the user information, two brackets, one ":"
    // before the port, and "/", "?" and "#": 11 in all, so the reserved space suffices.
    constexpr std::size_t kMostDelimiters = 11;
    const bool hasQuery = CheckEmptyFlag(url.query, url.emptyQuery, "query");
    const bool hasFragment = CheckEmptyFlag(url.fragment, url.emptyFragment, "fragment");
    const bool hasTail = !url.path.empty() || hasQuery || hasFragment;
    const bool isFile = EqualsSchemeNoCase(url.scheme, "file");
    Require(!url.login.empty() || url.password.empty(), kPasswordWithoutLogin);
    if (url.host.empty()) {
        Require(url.port.empty(), kPortWithoutHost);
        Require(url.login.empty(), "URL string can not contain user information without host information");
        Require(hasTail, "URL scheme must be followed by authority or path, witch are both absent");
    }

    basic_string_t<Char> text;
    text.reserve(url.scheme.size() + url.login.size() + url.password.size() + url.host.size() + url.port.size() +
                 url.path.size() + url.query.size() + url.fragment.size() + kMostDelimiters);
    if (!url.scheme.empty())
        ((text += url.scheme) += ':').append(isFile || !url.host.empty() ? 2 : 0, '/');
    if (!url.host.empty())
        AppendAuthority(url, text);
    if (hasTail && !IsOpaqueScheme(url.scheme) && !(isFile && url.path.starts_with('/')))
        text += '/';
    text += url.path;
    if (hasQuery)
        (text += '?') += url.query;
    if (hasFragment)
        (text += '#') += url.fragment;
    return text;
}

}  // namespace

UrlComponents ParseUrl(string_view_t text) {
    return SkipUrlPrefixAndParse(text);
}

UrlComponents16 ParseUrl(wstring_view_t text) {
    return SkipUrlPrefixAndParse(text);
}

string_t ComposeUrl(const UrlComponents& url) {
    return Compose(url);
}

wstring_t ComposeUrl(const UrlComponents16& url) {
    return Compose(url);
}

}  // namespace vek::network
