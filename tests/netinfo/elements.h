/*
 * Builds 802.11 elements for the tests as an id byte, a length byte and the body, and joins them
 * into one buffer.
 */
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace wirehub::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes whole;
    for (const Bytes& part : parts)
        whole.insert(whole.end(), part.begin(), part.end());
    return whole;
}

// The body must fit in 255 bytes, as its length takes one.
inline Bytes Element(std::uint8_t id, const Bytes& body) {
    return Join({{id, static_cast<std::uint8_t>(body.size())}, body});
}

inline Bytes SsidElement(std::string_view name) {
    return Element(0, {name.begin(), name.end()});
}

}  // namespace wirehub::test
