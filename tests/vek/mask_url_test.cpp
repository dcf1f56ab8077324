#include "vek/network/mask_url.h"

#include "support/expect.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

TEST(MaskUrl, HidesThePasswordAndNothingElse) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@host:80/a?b", "http://user:???@host:80/a?b"},
        {"user:secret@host", "user:???@host"},
        {"//user:p@ss:word@[::1]/x@y", "//user:???@[::1]/x@y"},
        {"http://user:se/cr#et@host/", "http://user:???@host/"},
        {"http://user@host:80/", "http://user@host:80/"},
        {"http://host:80/mail:to@x", "http://host:80/mail:to@x"},
        {"http://[::1]/a@b", "http://[::1]/a@b"},
        {"http://", "http://"},
        {"", ""},
    };
    for (const auto& [url, masked] : cases) {
        EXPECT_EQ(vek::trace::ToText(vek::network::MaskUrl(url)), masked);
        EXPECT_EQ(vek::trace::ToText(vek::network::MaskUrl(vek::text::ToWide(url))), masked);
    }
}

}  // namespace
}  // namespace wirehub::test
