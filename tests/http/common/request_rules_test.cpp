#include "http/common/headers.h"
#include "http/common/redirect_rules.h"
#include "http/common/trace_masking.h"
#include "support/expect.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

using namespace http;
using namespace std::string_view_literals;
using vek::network::IpAddress;
using vek::network::IpEndpoint;

TEST(RequestUrl, GivesThePiecesOfARequest) {
    const RequestUrl url("HTTPS://user:secret@example.org:8443?#top");
    EXPECT_EQ(url.Port(), 8443);
    EXPECT_EQ(url.Authority(), "example.org:8443");
    EXPECT_EQ(url.RequestTarget(), "/?");
    EXPECT_EQ(url.AbsoluteUrl(), "https://example.org:8443/");

    const RequestUrl pinned("https://example.org/a?b:[extra]", IpEndpoint{IpAddress::FromIpv6(1), 0, 444});
    EXPECT_EQ(pinned.Text(), "https://[::1]:444/a?b");
    EXPECT_EQ(pinned.BracketText(), "extra");
    EXPECT_EQ(pinned.ResolveRedirect("c").HostForHeaders(), "example.org");
    EXPECT_EQ(pinned.ResolveRedirect("//other.org").HostForHeaders(), "other.org");
}

TEST(RequestUrl, EncodesWhatCannotStandInARequestTarget) {
    const RequestUrl url("http://us er:p w@h:81/a b/\xc3\xa9%20\"|\x7f?q=1 2\t#x y");
    EXPECT_EQ(url.Text(), "http://us er:p w@h:81/a%20b/%C3%A9%20\"|%7F?q=1%202%09#x%20y");
    EXPECT_EQ(url.RequestTarget(), "/a%20b/%C3%A9%20\"|%7F?q=1%202%09");
    EXPECT_EQ(url.ResolveRedirect("/n b?c d").RequestTarget(), "/n%20b?c%20d");
    EXPECT_EQ(RequestUrl("http://[::1]/ ").AbsoluteUrl(), "http://[::1]/%20");
    EXPECT_EQ(EncodeUrlTarget("https://h:?x y"), "https://h:?x%20y");
}

TEST(RequestUrl, NamesAnInternationalHostByItsALabels) {
    const RequestUrl url(
        "http://\xc3\xa9:p@B\xc3\x9c"
        "cher.test:81/\xc3\xa9");
    EXPECT_EQ(url.Text(), "http://\xc3\xa9:p@xn--bcher-kva.test:81/%C3%A9");
    EXPECT_EQ(url.HostForHeaders(), "xn--bcher-kva.test");
    EXPECT_EQ(url.ResolveRedirect("//\xc3\xbc.test/").AbsoluteUrl(), "http://xn--tda.test/");
    // What has no A-label is sent as it was written, and refused by the peer.
    EXPECT_EQ(EncodeUrlTarget("http://b\xc3"
                              "cher.test/"),
              "http://b\xc3"
              "cher.test/");
}

TEST(RequestUrl, RefusesWhatCannotBeSent) {
    for (const std::string_view text : {"ftp://h/"sv, "http://h:65536/"sv, "http://h:8o/"sv, "http://h/:[a"sv,
                                        "http:///p"sv, "http://h/\r\nX: y"sv, "http://h\0.org/"sv})
        EXPECT_RESULT(ResultOf([&] { return RequestUrl(text); }), vek::kInvalidArgument) << text;
    for (const char* name : {"", "Authorization ", "A:B", "X\tY", "X\x7f", "Caf\xc3\xa9", ":path"})
        EXPECT_RESULT(ResultOf([&] { RequireValidHeaders({{name, "v"}}); }), vek::kInvalidArgument) << name;
    EXPECT_RESULT(ResultOf([] { RequireValidHeaders({{"X", "a\nY: b"}}); }), vek::kInvalidArgument);
    EXPECT_OK(ResultOf([] { RequireValidHeaders({{"X-Weird!#$%&'*+-.^_`|~09", ""}}); }));
}

TEST(RequestUrl, ResolvesRedirectsByRfc3986) {
    const std::pair<const char*, const char*> cases[] = {
        {"next.html", "http://a:81/b/c/next.html"},
        {"//g/p", "http://g/p"},
        {"/g?y#s", "http://a:81/g?y#s"},
        {"?y", "http://a:81/b/c/d;p?y"},
        {"#s", "http://a:81/b/c/d;p?q#s"},
        {".", "http://a:81/b/c/"},
        {"../../../g", "http://a:81/g"},
        {"./g/..", "http://a:81/b/c/"},
        {"g?u=http://x/../y", "http://a:81/b/c/g?u=http://x/../y"},
        {"https://g/a/../b?l:[1]", "https://g/b?l:[1]"},
    };
    for (const auto& [location, target] : cases)
        EXPECT_EQ(RequestUrl("http://a:81/b/c/d;p?q").ResolveRedirect(location).Text(), target);
}

TEST(RedirectRules, AnOriginIsSchemeHostAndPort) {
    const RequestUrl origin("https://example.org/a");
    EXPECT_TRUE(IsSameOrigin(origin, RequestUrl("https://EXAMPLE.org:443/b")));
    for (const char* other : {"http://example.org:443/", "https://example.org:444/", "https://www.example.org/"})
        EXPECT_FALSE(IsSameOrigin(origin, RequestUrl(other))) << other;
}

TEST(TraceMasking, HidesEveryLogin) {
    using vek::trace::ToText;
    EXPECT_EQ(ToText(TraceMaskedHeaders{"proxy-AUTHORIZATION: a\r\nHost: h\r\nAuthorization: b"}),
              "proxy-AUTHORIZATION: ???\nHost: h\r\nAuthorization: ???");
    EXPECT_EQ(ToText(TraceMaskedHeaders{"A: 1\r\n" + std::string(7, 'x') + "Authorization: s\r\n"}),
              "A: 1\r\nxxxxxxxAuthorization: ???\n");
    std::string many;
    for (int line = 0; line < 7; ++line)
        many += (line % 2 ? "authorization: " : "Proxy-Authorization: ") + std::to_string(line) + "\r\n";
    EXPECT_EQ(ToText(TraceMaskedHeaders{many}),
              "Proxy-Authorization: ???\nauthorization: ???\nProxy-Authorization: "
              "???\nauthorization: ???\nProxy-Authorization: ???");
    EXPECT_EQ(ToText(TraceMaskedHeaders{"Cookie: a=1\r\nX: y\r\nset-cookie: b=2; Path=/\r\n"}),
              "Cookie: ???\nX: y\r\nset-cookie: ???\n");
    EXPECT_EQ(ToText(TraceMaskedHeaders{"h2h3 [cookie: a=1]"}), "h2h3 [cookie: ???");
    EXPECT_EQ(ToText(TraceMaskedHeaders{"Set-Cookie:a=1\r\nCookie:\tb=2\r\n"}), "Set-Cookie:???\nCookie:\t???\n");
    EXPECT_EQ(FindMaskedHeader("Location: https://h/\r\n"), std::string_view::npos);
    EXPECT_EQ(FindMaskedHeader("h2h3 [cookie: to=https://h/]"), 6u);
    EXPECT_EQ(ToText(TraceHttp2HeaderPair{"proxy-authorization", "a"}), "proxy-authorization: ???");
    for (const char* name : {"cookie", "Set-Cookie"})
        EXPECT_EQ(ToText(TraceHttp2HeaderPair{name, "a=1"}), vek::trace::ToText(name, ": ???"));
    EXPECT_EQ(ToText(TraceHttp2HeaderPair{"location", "//me:secret@h/"}), "location: //me:???@h/");
    EXPECT_EQ(ToText(TraceContent{vek::AsBytes("\n\xf1"), true}, TraceContent{vek::AsBytes("x"), false}), "0af1");
}

}  // namespace
}  // namespace wirehub::test
