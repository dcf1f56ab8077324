#pragma once

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <vector>

namespace wirehub::proxy {

/// The pieces between any of the separators, without the empty ones.
template <class Char>
std::vector<std::basic_string_view<Char>> Split(std::type_identity_t<std::basic_string_view<Char>> text,
                                                const Char* separators) {
    std::vector<std::basic_string_view<Char>> pieces;
    for (std::size_t end = 0, start; (start = text.find_first_not_of(separators, end)) != text.npos;) {
        end = std::min(text.find_first_of(separators, start), text.size());
        pieces.push_back(text.substr(start, end - start));
    }
    return pieces;
}

}  // namespace wirehub::proxy
