#pragma once

#include <vek/containers.h>

#include <stdexcept>

namespace vek::network {

class UrlSyntaxError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// The pieces of a URL, as views into a text that must outlive them. No delimiter belongs to a piece.
template <class Char>
struct BasicUrlComponents {
    std::basic_string_view<Char> scheme;
    std::basic_string_view<Char> login;
    std::basic_string_view<Char> password;
    std::basic_string_view<Char> host;  ///< An IPv6 literal keeps its brackets.
    std::basic_string_view<Char> port;  ///< Neither its digits nor its range are checked.
    std::basic_string_view<Char> path;  ///< Without the "/" that ends the authority.
    std::basic_string_view<Char> query;
    std::basic_string_view<Char> fragment;

    // Each says that the piece is empty although its delimiter is there.
    bool emptyLogin = false;
    bool emptyPassword = false;
    bool emptyQuery = false;
    bool emptyFragment = false;
};

using UrlComponents = BasicUrlComponents<char>;
using UrlComponents16 = BasicUrlComponents<char16_t>;

/// Cuts a URL, after an optional "URL:", without copying, decoding or normalising anything. Throws UrlSyntaxError.
UrlComponents ParseUrl(string_view_t text);
UrlComponents16 ParseUrl(wstring_view_t text);

/// The inverse of ParseUrl. Throws UrlSyntaxError for pieces that contradict each other.
string_t ComposeUrl(const UrlComponents& url);
wstring_t ComposeUrl(const UrlComponents16& url);

}  // namespace vek::network
