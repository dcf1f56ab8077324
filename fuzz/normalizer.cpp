/*
 * Runs arbitrary text through the URL parser under options drawn from two leading bytes, then
 * through the plain form, checking neither result.
 */
#include <wirehub/url_normalizer.h>

#include "fuzz.h"
#include "url/plain_form.h"
#include "url/url_storage.h"
#include "vek/text/utf.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    using namespace url_normalizer;
    const std::uint8_t options = TakeByte(input);
    const std::uint8_t mode = TakeByte(input);

    UrlStorage storage({options, (mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0, (mode & 8) != 0});
    Tolerate([&] { storage.Parse(vek::text::Utf8ToUtf16(vek::AsText(input))); });

    // Outside Tolerate, so an exception from here is a finding.
    vek::string_t plain;
    AppendPlainForm(vek::AsText(input), plain);
}
