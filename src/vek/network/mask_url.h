#pragma once

#include "vek/trace/stream.h"

namespace vek::network {

/// A URL or an authority for a trace, with the password of its user information written as "???".
/// The text need not be well formed.
template <class Char>
struct MaskedUrl {
    std::basic_string_view<Char> url;
};

inline MaskedUrl<char> MaskUrl(string_view_t url) noexcept {
    return {url};
}

inline MaskedUrl<char16_t> MaskUrl(wstring_view_t url) noexcept {
    return {url};
}

trace::Stream& operator<<(trace::Stream& stream, MaskedUrl<char> masked) noexcept;
trace::Stream& operator<<(trace::Stream& stream, MaskedUrl<char16_t> masked) noexcept;

}  // namespace vek::network
