/*
 * Checks that the UTF-8, UTF-16 and Base64 conversions agree with their own inverses on arbitrary
 * bytes.
 */
#include <algorithm>

#include "fuzz.h"
#include "vek/text/base64.h"
#include "vek/text/utf.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    using namespace vek::text;
    const vek::string_view_t text = vek::AsText(input);
    vek::wstring_t wide;
    vek::string_t narrow;

    // What is accepted has only one spelling, and what is replaced is well formed.
    if (vek::Succeeded(ConvertUtf8ToUtf16(text, wide)) && std::ranges::count(text, '\xed') == 0)
        Require(vek::Succeeded(ConvertUtf16ToUtf8(wide, narrow)) && narrow == text);
    Require(vek::Succeeded(ConvertUtf8ToUtf16(Utf16ToUtf8(Utf8ToUtf16(text)), wide)));

    // Any bytes must survive the round trip, so a throw counts as a finding here, unlike below,
    // where the input itself is read as Base64 and may be refused.
    Require(std::ranges::equal(DecodeBase64(EncodeBase64(input)), input));
    Tolerate([&] { DecodeBase64(text); });
    Tolerate([&] { DecodeBase64(text, {true, true}); });
}
