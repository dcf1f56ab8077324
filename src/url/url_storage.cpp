/*
 * Rebuilds one URL as normalised UTF-16 text. Parse lets ParseComponents split it and call back
 * OnComponent from left to right; a component is dropped by Keeps, passed to AppendHost or
 * AppendPath, or rewritten onto the end of m_text under the rules from RulesOf. A news or mailto
 * scheme first changes m_rules and m_strict through OnPathScheme, and nothing restores them, so an
 * object serves one URL.
 */
#include "url/url_storage.h"

#include <wirehub/url_normalizer.h>

#include "url/escapes.h"
#include "url/host_name.h"
#include "vek/error/check.h"
#include "vek/network/address_text.h"

namespace wirehub::url_normalizer {
namespace {

using enum Component;

// Needs a scheme that is not empty, because of front(); OnComponent has already returned for an
// empty text.
bool IsValidScheme(vek::wstring_view_t scheme) noexcept {
    return vek::text::IsAlpha(scheme.front()) && std::ranges::all_of(scheme, [](char16_t c) {
               return vek::text::IsAlpha(c) || vek::text::IsDigit(c) || IsOneOf(c, "+-.");
           });
}

/// Writes `path` without repeated slashes and dot segments. Nothing climbs above the root.
void SimplifyPath(vek::wstring_view_t path, vek::wstring_t& out) {
    out.assign(path.starts_with(u'/') ? u"/" : u"");
    // 1 for a path with a leading slash, 0 for a relative one: the length that ".." must not cut
    // into.
    const std::size_t root = out.size();
    while (!path.empty()) {
        const vek::wstring_view_t segment = path.substr(0, path.find(u'/'));
        const vek::wstring_view_t withSlash = path.substr(0, segment.size() + 1);
        // Here out ends with a slash, so the search starts before it: "/a/b/" has size 5, rfind
        // from 3 finds the slash at 2, and "/a/" remains. For "a/" nothing is found, and npos + 1
        // wraps to 0, which empties it.
        if (segment == u".." && out.size() > root)
            out.erase(out.rfind(u'/', out.size() - 2) + 1);
        else if (!segment.empty() && segment != u"." && segment != u"..")
            out += withSlash;
        path.remove_prefix(withSlash.size());
    }
}

}  // namespace

bool UrlStorage::Parse(vek::wstring_view_t url) {
    m_text.clear();
    m_text.reserve(url.size());
    if (ParseComponents(url, {.lenientScheme = m_rules.lenient}, static_cast<ComponentSink&>(*this)))
        return true;
    // Drops what was appended before the rejection, since IsUrlValid goes by an empty text.
    m_text.clear();
    return false;
}

void UrlStorage::OnComponent(Component component, vek::wstring_view_t text) {
    // A port's separator is written with the port, so that an empty port leaves no colon.
    if (text.empty() || component == kPortSeparator || !Keeps(component))
        return;
    if (component == kHost)
        return AppendHost(text);
    if (component == kPath)
        return AppendPath(text);
    if (component == kScheme)
        VEK_REQUIRE(IsValidScheme(text), vek::kUnspecifiedError, "URL scheme is invalid");
    if (component == kPort)
        m_text += u':';
    AppendRewritten(text, RulesOf(component), m_text);
}

// Runs before the scheme is delivered, so the scheme itself is already handled with its case kept.
void UrlStorage::OnPathScheme(PathScheme scheme) {
    m_rules.options |= option::kKeepCase;
    if (scheme == PathScheme::kMailto) {
        m_rules.options |= option::kKeepPath;
        m_strict = false;
    }
}

bool UrlStorage::Keeps(Component component) const noexcept {
    switch (component) {
    case kScheme:
    case kSchemeSeparator:
        return Has(option::kKeepScheme);
    case kUser:
    case kUserInfoSeparator:
        return Has(option::kKeepUser);
    case kPassword:
        return m_rules.keepPassword;
    case kPort:
    case kPortSeparator:
        return Has(option::kKeepPort);
    case kPath:
        return Has(option::kKeepPath);
    case kQuery:
        return Has(option::kKeepQuery);
    case kFragment:
        return Has(option::kKeepFragment);
    case kHost:
        break;
    }
    return true;
}

CharacterRules UrlStorage::RulesOf(Component component) const noexcept {
    CharacterRules rules{.strict = m_strict, .host = component == kHost};
    if (!Has(option::kKeepCase))
        rules.folding = component == kScheme || component == kHost ? CharacterRules::Folding::kAll
                                                                   : CharacterRules::Folding::kEscapes;
    if (component == kPath || component == kQuery) {
        // With m_strict off, as for mailto, a technical URL gets no plus rule here.
        if (!m_rules.technical)
            rules.plus = CharacterRules::Plus::kToSpace;
        else if (m_strict)
            rules.plus = CharacterRules::Plus::kToEscapedSpace;
    }
    return rules;
}

void UrlStorage::AppendHost(vek::wstring_view_t host) {
    // Escaped, it would name a host that no lookup can find; read in C, one cut short at the NUL.
    VEK_REQUIRE(host.find(u'\0') == host.npos, vek::kInvalidArgument, "The host name holds a NUL");
    m_scratch.clear();
    AppendRewritten(host, {.host = true}, m_scratch);

    // A name that cannot be converted stays as it is. Punycode keeps letter case, so a name is folded before it is
    // encoded: otherwise "Ж" would name another host than "ж".
    if (!m_rules.technical) {
        ConvertHostToUnicode(m_scratch);
    } else if (!IsAscii(m_scratch)) {
        if (!Has(option::kKeepCase))
            FoldCase(m_scratch);
        ConvertHostToAscii(m_scratch);
    }
    // find_last_not_of gives the last character to keep: "a.b.." becomes "a.b". The size test
    // leaves a host of a single dot alone.
    if (m_rules.simplify && m_scratch.size() >= 2)
        m_scratch.erase(m_scratch.find_last_not_of(u'.') + 1);

    const std::size_t start = m_text.size();
    AppendRewritten(m_scratch, RulesOf(kHost), m_text);
    // Tested after the rewriting, on the host's final text; start keeps the scheme and user info
    // out of both the test and the replacement.
    if (const auto address = ParseClassicIpv4(Text().substr(start))) {
        const auto dotted = vek::network::FormatIpAddress(*address);
        m_text.erase(start).append(dotted.View().begin(), dotted.View().end());
    }
}

void UrlStorage::AppendPath(vek::wstring_view_t path) {
    if (m_rules.simplify) {
        SimplifyPath(path, m_scratch);
        path = m_scratch;
        // Tested after simplifying, so "/./" and "/a/.." vanish like "/".
        if (path == u"/" && !Has(option::kKeepRootPath))
            return;
    }
    AppendRewritten(path, RulesOf(kPath), m_text);
}

}  // namespace wirehub::url_normalizer
