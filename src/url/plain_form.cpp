/*
 * Reduces a URL to a plain spelling, so that several ways of writing an address give the same
 * text. AppendPlainForm lets the parser fill a Components sink with views, then writes scheme,
 * host, port, path and query to `out` in that order. User name, password and fragment are not
 * written. Outside "mailto" and "news", escapes in host, path and query are decoded once and
 * written anew by fixed rules. After a failure `out` may already hold the start of the result,
 * which the caller has to discard.
 */
#include "url/plain_form.h"

#include <array>

#include "url/character_rules.h"
#include "url/escapes.h"
#include "url/host_name.h"
#include "url/url_parser.h"
#include "url/utf8_input.h"
#include "vek/network/address_text.h"
#include "vek/text/utf.h"

namespace wirehub::url_normalizer {
namespace {

using vek::string_t;
using vek::string_view_t;
using enum Component;

/// The last text of each component.
class Components final : public ComponentSink<char> {
public:
    void OnComponent(Component component, string_view_t text) override { m_texts[Index(component)] = text; }
    string_view_t operator[](Component component) const noexcept { return m_texts[Index(component)]; }

private:
    static constexpr std::size_t Index(Component component) noexcept { return static_cast<std::size_t>(component); }

    std::array<string_view_t, static_cast<std::size_t>(kPortSeparator) + 1> m_texts;
};

/// Takes the text up to the first of the separators off `rest`. Returns whether there was a separator.
bool CutFront(string_view_t& rest, string_view_t separators, string_view_t& front) noexcept {
    front = rest.substr(0, rest.find_first_of(separators));
    const bool separated = front.size() != rest.size();
    rest.remove_prefix(front.size() + (separated ? 1 : 0));
    return separated;
}

/// Calls `visit` with each byte of the decoded text, in lower case, and with whether it was escaped.
void ForEachDecodedByte(string_view_t text, auto visit) {
    while (!text.empty()) {
        const auto escaped = ReadEscape(text);
        // Decoding happens once: "%2541" gives "%", "4" and "1" and does not go on to "a".
        visit(vek::text::ToLowerAscii(escaped.value_or(text.front())), escaped.has_value());
        text.remove_prefix(escaped ? kEscapeLength : 1);
    }
}

void AppendEncoded(string_view_t text, string_view_t punctuation, string_t& out) {
    ForEachDecodedByte(text, [&](std::uint8_t byte, bool) {
        // Bytes missing from the caller's punctuation come out escaped, even if they came in
        // plain. The path leaves "/" off its list and the query "&" and "=", so a decoded "%2f" or
        // "%26" cannot turn into a separator.
        if (vek::text::IsAlpha(byte) || vek::text::IsDigit(byte) || IsOneOf(byte, punctuation))
            out += static_cast<char>(byte);
        else
            AppendEscape(out, byte == '+' ? ' ' : byte, HexCase::kLower);
    });
}

/// The text as it stands, but for a NUL, which a reader in C would take for the end of the URL.
void AppendVerbatim(string_view_t text, string_t& out) {
    for (const char c : text) {
        if (c == '\0')
            AppendEscape(out, 0, HexCase::kLower);
        else
            out += c;
    }
}

string_t DecodeHost(string_view_t text) {
    string_t host;
    ForEachDecodedByte(text, [&](std::uint8_t byte, bool escaped) {
        if (escaped ? MustStayEscapedInHost(byte) : IsControl(byte))
            AppendEscape(host, byte, HexCase::kLower);
        else
            host += static_cast<char>(byte);
    });
    return host;
}

void SimplifyHost(vek::wstring_t& host) {
    host.erase(0, host.find_first_not_of(u'.'));
    if (host.starts_with(u"www."))
        host.erase(0, 4);
    host.erase(host.find_last_not_of(u'.') + 1);
    host.erase(std::unique(host.begin(), host.end(),
                           [](char16_t left, char16_t right) { return left == '.' && right == '.'; }),
               host.end());
}

/// A URL writes the "%" before an address's zone escaped, and it stayed so when the host was decoded.
vek::wstring_t UnescapeZone(vek::wstring_view_t literal) {
    vek::wstring_t unescaped(literal);
    if (const std::size_t zone = unescaped.find(u"%25"); zone != unescaped.npos)
        unescaped.erase(zone + 1, 2);
    return unescaped;
}

vek::result_t AppendHost(string_view_t text, string_t& out) {
    vek::wstring_t host;
    if (text.find('\0') != text.npos)
        return vek::kInvalidArgument;
    if (const vek::result_t result = ReadUtf8(DecodeHost(text), host); vek::Failed(result))
        return result;
    if (!IsAscii(host)) {
        // The conversion writes the other full stops as ".", which SimplifyHost relies on, and
        // leaves pure ASCII, so the copy into narrow text at the end loses nothing.
        FoldCase(host);
        if (vek::Failed(ConvertHostToAscii(host)))
            return vek::kUnspecifiedError;
    }
    // The dots have to go before the address is read, as ParseClassicIpv4 refuses "1.2.3.4." for
    // its trailing dot.
    SimplifyHost(host);

    using namespace vek::network;
    if (IpEndpoint endpoint; host.starts_with(u'[') && host.ends_with(u']') &&
                             vek::Succeeded(ParseIpEndpointText(UnescapeZone(host), endpoint)))
        out.append("[").append(FormatIpAddress(endpoint.address).View()).append("]");
    else if (const auto address = ParseClassicIpv4(host))
        out += FormatIpAddress(*address).View();
    else
        out.append(host.begin(), host.end());
    return vek::kOk;
}

/// The length of a segment that is made only of dots, escaped or not.
std::optional<std::size_t> CountDots(string_view_t segment) {
    // It starts at 0 and not at nothing, so an empty segment counts as zero dots; the first byte
    // other than a dot empties it for good.
    std::optional<std::size_t> dots = 0;
    ForEachDecodedByte(segment, [&](std::uint8_t byte, bool) {
        dots = dots && byte == '.' ? std::optional(*dots + 1) : std::nullopt;
    });
    return dots;
}

void AppendPath(string_view_t path, bool hasQuery, string_t& out) {
    // Marks where the path begins, so that neither ".." nor the removal of the last slash can eat
    // into the host.
    const std::size_t start = out.size();
    bool more = !path.empty();
    for (path.remove_prefix(more ? 1 : 0); more;) {
        string_view_t segment;
        more = CutFront(path, "/\\", segment);
        const auto dots = CountDots(segment);
        // Text and runs of three or more dots are appended, ".." removes the segment before it,
        // and empty segments and "." are dropped unless they come last. "/a//b/../c" grows as
        // "/a", "/a/b", "/a" and "/a/c".
        if (!dots || *dots > 2)
            AppendEncoded(segment, "!$&'(),-.:;=@[]_~", out += '/');
        else if (*dots == 2 && out.size() > start)
            out.erase(out.rfind('/'));
        else if (*dots < 2 && !more)
            out += '/';
    }
    if (hasQuery && out.size() == start)
        out += '/';
    if (!hasQuery && out.size() > start && out.ends_with('/'))
        out.pop_back();
}

void AppendQuery(string_view_t query, string_t& out) {
    constexpr string_view_t kPunctuation = "!$'(),-./:;@[]_~";
    bool more = !query.empty();
    query.remove_prefix(more ? 1 : 0);
    for (char separator = '?'; more; separator = '&') {
        string_view_t value;
        string_view_t name;
        more = CutFront(query, "&", value);
        CutFront(value, "=", name);
        AppendEncoded(name, kPunctuation, out += separator);
        // An empty value drops its "=": "?a=&b=1" becomes "?a&b=1".
        if (!value.empty())
            AppendEncoded(value, kPunctuation, out += '=');
    }
}

}  // namespace

vek::result_t AppendPlainForm(string_view_t url, string_t& out) {
    Components parts;
    if (!ParseComponents<char>(url, {.looseSlashes = true}, parts))
        return vek::kUnexpected;

    const string_t scheme = parts[kScheme].empty() ? "http" : vek::text::ToLowerAscii(parts[kScheme]);
    out.reserve(url.size());
    if (scheme == "mailto" || scheme == "news") {
        out.append(scheme).append(":");
        for (const Component component : {kHost, kPort, kPath, kQuery})
            AppendVerbatim(parts[component], out);
        return vek::kOk;
    }

    if (const vek::result_t result = AppendHost(parts[kHost], out.append(scheme).append("://")); vek::Failed(result))
        return result;
    if (!parts[kPort].empty())
        AppendVerbatim(parts[kPort], out.append(":"));
    AppendPath(parts[kPath], !parts[kQuery].empty(), out);
    AppendQuery(parts[kQuery], out);
    return vek::kOk;
}

}  // namespace wirehub::url_normalizer
