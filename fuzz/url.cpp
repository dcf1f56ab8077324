/*
 * Runs the URL and address code on arbitrary text in both widths, and checks two promises:
 * addresses survive formatting, and redirects stay on one line.
 */
#include "fuzz.h"
#include "http/common/request_url.h"
#include "vek/network/address_text.h"
#include "vek/network/mask_url.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    using namespace vek::network;
    const vek::string_view_t text = vek::AsText(input);
    const vek::wstring_t wide = vek::text::Utf8ToUtf16(text);
    Tolerate([&] { ComposeUrl(ParseUrl(text)); });
    Tolerate([&] { ComposeUrl(ParseUrl(wide)); });
    vek::trace::ToText(MaskUrl(text), MaskUrl(wide));

    // The formatted text may differ from the input, but must parse to the same address.
    if (const auto address = ParseIpAddress(text))
        Require(ParseIpAddress(FormatIpAddress(*address).View()) == address);

    // Whatever a server names as a location, it cannot break the request line.
    Tolerate([&] {
        // Only the first line break splits the input, so the location may hold further ones.
        const auto [base, location] = TwoLines(input);
        const http::RequestUrl target = http::RequestUrl(base).ResolveRedirect(location);
        // The explicit length of 3 keeps the NUL in the set; without it the text would end before
        // it.
        Require((target.AbsoluteUrl() + target.RequestTarget()).find_first_of(vek::string_view_t("\r\n\0", 3)) ==
                text.npos);
    });
}
