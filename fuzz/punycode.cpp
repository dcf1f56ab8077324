/*
 * Checks that decoded Punycode survives being encoded and decoded again.
 */
#include "url/punycode.h"

#include <algorithm>

#include "fuzz.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    using namespace url_normalizer;
    // Room for 0 to 255 code points, so that results too long for their buffer are tried as well.
    std::vector<char32_t> room(TakeByte(input));
    std::span<char32_t> decoded(room);
    if (punycode_decode(vek::AsText(input), decoded) != PunycodeStatus::kSuccess)
        return;

    std::vector<char> bytes(input.size() + 1);
    std::span<char> encoded(bytes);
    if (punycode_encode({decoded.data(), decoded.size()}, encoded) != PunycodeStatus::kSuccess)
        return;

    // Exactly the size of the first result: a second decoding that needs more room fails the
    // check.
    std::vector<char32_t> secondRoom(decoded.size());
    std::span<char32_t> again(secondRoom);
    Require(punycode_decode({encoded.data(), encoded.size()}, again) == PunycodeStatus::kSuccess);
    Require(std::ranges::equal(again, decoded));
}
