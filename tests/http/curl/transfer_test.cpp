#include "curl_test.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;
using Transfer = CurlTest;

TEST_F(Transfer, TakesAFileToNginxAndBackInEveryProtocol) {
    const std::string content(3'000'000, 'x');
    for (const auto& [secure, http2] : {std::pair(false, false), {true, false}, {true, true}}) {
        const Nginx nginx({.tls = secure ? std::optional(pki.files) : std::nullopt, .http2 = http2});
        config.httpProtocolVertion = http2 ? HttpProtocolVersion::kHttp2 : HttpProtocolVersion::kHttp11;
        NewClient();
        const std::string url = nginx.Url("/a.bin");

        EXPECT_EQ(Send(HttpMethod::kPut, url, content).status, 201u);
        EXPECT_TRUE(Fetch(url).body == content);
        const Answer head = Start(url, HttpMethod::kHead)->Wait();
        EXPECT_THAT(head.headers, HasSubstr("ength: 3000000\n"));
        EXPECT_EQ(head.body, "");
        EXPECT_EQ(Start(url, HttpMethod::kDelete)->Wait().status, 204u);
        EXPECT_EQ(Fetch(url).status, 404u);
        EXPECT_THAT(nginx.AccessLog(), HasSubstr(http2 ? "PUT /a.bin HTTP/2" : "PUT /a.bin HTTP/1.1"));
    }
}

}  // namespace
}  // namespace wirehub::test
