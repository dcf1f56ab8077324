#pragma once

#include <string_view>

namespace wirehub::url_normalizer {

enum class Component {
    kScheme = 1,
    kUser,
    kPassword,
    kHost,  ///< An IP literal keeps its brackets.
    kPort,
    kPath,
    kQuery,     ///< With its "?".
    kFragment,  ///< With its "#".
    kSchemeSeparator,
    kUserInfoSeparator,
    kPortSeparator,
};

/// The schemes whose colon is followed by a path.
enum class PathScheme { kNews, kMailto };

/// Receives the components of a URL from left to right. A text may be empty, and lasts as long as the URL.
template <class Char>
class ComponentSink {
public:
    virtual void OnComponent(Component component, std::basic_string_view<Char> text) = 0;

    /// Comes before the scheme itself.
    virtual void OnPathScheme(PathScheme) {}

protected:
    ~ComponentSink() = default;
};

struct Dialect {
    bool lenientScheme = false;  ///< Whatever stands before "://" is a scheme.
    bool looseSlashes = false;   ///< A backslash is a slash, and any number of them may follow "://".
};

/// Splits a URL as people write it: the scheme and the "//" may be missing. Returns false when it is not one.
template <class Char>
bool ParseComponents(std::basic_string_view<Char> url, Dialect dialect, ComponentSink<Char>& sink);

}  // namespace wirehub::url_normalizer
