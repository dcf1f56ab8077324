#pragma once

#include <vek/containers.h>

namespace wirehub::url_normalizer {

/// How the characters of one component are rewritten.
struct CharacterRules {
    enum class Folding { kNone, kEscapes, kAll };
    enum class Plus { kKeep, kToSpace, kToEscapedSpace };

    Folding folding = Folding::kNone;
    Plus plus = Plus::kKeep;
    bool strict = false;  ///< Reserved characters stay escaped; a double quote, "<" and ">" become so.
    bool host = false;    ///< Delimiters stay escaped; control characters become so (a NUL becomes so anywhere).
};

/// Lower-cases by the case table that the folding rules use.
void FoldCase(vek::wstring_t& text) noexcept;

/// Appends `text` with its escapes decoded where that keeps its meaning.
void AppendRewritten(vek::wstring_view_t text, const CharacterRules& rules, vek::wstring_t& out);

}  // namespace wirehub::url_normalizer
