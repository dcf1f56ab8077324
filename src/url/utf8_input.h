#pragma once

#include <vek/containers.h>
#include <vek/result.h>

#include "vek/text/utf.h"

namespace wirehub::url_normalizer {

/// Reads the UTF-8 of a URL. A surrogate written as UTF-8 is malformed like any other invalid sequence: it stands for
/// no character, and a host name made of it would be encoded and looked up as if it did.
inline vek::result_t ReadUtf8(vek::string_view_t text, vek::wstring_t& out) noexcept {
    for (vek::string_view_t rest = text; !rest.empty();) {
        char32_t codePoint = 0;
        const std::size_t used = vek::text::DecodeUtf8(rest, codePoint);
        if (used == 0 || vek::text::IsSurrogate(codePoint))
            return vek::kInvalidArgument;
        rest.remove_prefix(used);
    }
    return vek::text::ConvertUtf8ToUtf16(text, out);
}

}  // namespace wirehub::url_normalizer
