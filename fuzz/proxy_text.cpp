/*
 * Runs the parsers of proxy settings on arbitrary text, with the first line as the URL and the
 * rest as the list.
 */
#include "proxy/proxy_text.h"

#include "fuzz.h"
#include "proxy/system/wpad.h"
#include "vek/text/utf.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    const auto lines = TwoLines(input);
    const vek::wstring_t url = vek::text::Utf8ToUtf16(lines.first);
    const vek::wstring_t list = vek::text::Utf8ToUtf16(lines.second);
    Tolerate([&] { proxy::ParseIeProxyForUrl(list, url); });
    Tolerate([&] { proxy::ParseProxyList(list); });
    Tolerate([&] { proxy::IsBypassedByList(list, url); });
    // Takes the whole input, both lines together, and is not allowed to throw.
    proxy::FindPacUrlInLeases(vek::AsText(input), 0);
}
