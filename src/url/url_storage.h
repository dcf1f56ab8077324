#pragma once

#include <vek/containers.h>

#include "url/character_rules.h"
#include "url/url_parser.h"

namespace wirehub::url_normalizer {

/// What one normalisation keeps and changes.
struct NormalizationRules {
    std::uint32_t options = 0;  ///< Bits of `option`.
    bool technical = true;      ///< Otherwise user-friendly.
    bool lenient = false;
    bool keepPassword = false;
    bool simplify = true;  ///< Drops the host's trailing dots, and the path's dot segments and repeated slashes.
};

/// Builds the technical or user-friendly text of one URL, in UTF-16.
class UrlStorage final : private ComponentSink<char16_t> {
public:
    explicit UrlStorage(const NormalizationRules& rules) : m_rules(rules), m_strict(rules.technical) {}

    /// Returns false when the URL is rejected. Throws for an invalid scheme that would be kept.
    bool Parse(vek::wstring_view_t url);

    bool IsUrlValid() const noexcept { return !m_text.empty(); }
    vek::wstring_view_t Text() const noexcept { return m_text; }

private:
    void OnComponent(Component component, vek::wstring_view_t text) override;
    void OnPathScheme(PathScheme scheme) override;

    bool Has(std::uint32_t option) const noexcept { return (m_rules.options & option) != 0; }
    bool Keeps(Component component) const noexcept;
    CharacterRules RulesOf(Component component) const noexcept;
    void AppendHost(vek::wstring_view_t host);
    void AppendPath(vek::wstring_view_t path);

    NormalizationRules m_rules;
    bool m_strict;
    vek::wstring_t m_text;
    vek::wstring_t m_scratch;  ///< Serves one component after the other.
};

}  // namespace wirehub::url_normalizer
