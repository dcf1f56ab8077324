/*
 * Writes a URL to a trace with the password in its authority hidden. WriteMasked locates the
 * authority, then the first colon and the last "@" in it, and replaces what stands between them;
 * where no such pair is found, the text goes out unchanged.
 */
#include "vek/network/mask_url.h"

#include "vek/text/ascii.h"

namespace vek::network {
namespace {

constexpr bool EndsAuthority(char16_t c) noexcept {
    return c == '/' || c == '?' || c == '#';
}

template <class View>
std::size_t FindAuthorityEnd(View url, std::size_t from) noexcept {
    return std::find_if(url.begin() + from, url.end(), EndsAuthority) - url.begin();
}

/// After the "//" that opens the text or follows its scheme; without one, at the start.
template <class View>
std::size_t FindAuthority(View url) noexcept {
    const std::size_t slash = FindAuthorityEnd(url, 0);
    const bool twoSlashes = slash + 1 < url.size() && url[slash] == '/' && url[slash + 1] == '/';
    // The "//" in "a//b" follows no colon, so the search for user information starts at 0 there.
    return twoSlashes && (slash == 0 || url[slash - 1] == ':') ? slash + 2 : 0;
}

template <class View>
trace::Stream& WriteMasked(trace::Stream& stream, View url) noexcept {
    const std::size_t begin = FindAuthority(url);
    std::size_t end = FindAuthorityEnd(url, begin);
    const std::size_t colon = url.find(':', begin);
    // Also covers a missing colon, and thereby an empty authority, before `url[begin]` is read. A
    // "[" opens an IPv6 host, whose colons mark no password.
    if (colon >= end || url[begin] == '[')
        return stream << url;

    // What is no port may be a password with an unescaped "/", "?" or "#" in it.
    const std::size_t firstAt = url.find('@', begin);
    if (firstAt != View::npos && firstAt > end &&
        !std::all_of(url.begin() + colon + 1, url.begin() + end, text::IsDigit))
        end = FindAuthorityEnd(url, firstAt);

    // The last "@" counts, since a password may hold one itself. A colon behind it belongs to the
    // port, as in "u@h:80".
    const std::size_t at = url.substr(0, end).rfind('@');
    if (at == View::npos || at < colon)
        return stream << url;
    return stream << url.substr(0, colon + 1) << "???" << url.substr(at);
}

}  // namespace

trace::Stream& operator<<(trace::Stream& stream, MaskedUrl<char> masked) noexcept {
    return WriteMasked(stream, masked.url);
}

trace::Stream& operator<<(trace::Stream& stream, MaskedUrl<char16_t> masked) noexcept {
    return WriteMasked(stream, masked.url);
}

}  // namespace vek::network
