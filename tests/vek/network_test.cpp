#include "allocation_count.h"
#include "support/expect.h"
#include "vek/network/address_text.h"
#include "vek/network/url.h"
#include "vek/text/utf.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

using namespace vek::network;

/// "scheme|login|password|host|port|path|query|fragment", or the message of the failure.
vek::string_t Pieces(auto text) {
    try {
        const auto url = ParseUrl(text);
        return vek::trace::ToText(url.scheme, '|', url.login, '|', url.password, '|', url.host, '|', url.port, '|',
                                  url.path, '|', url.query, '|', url.fragment);
    } catch (const UrlSyntaxError& error) {
        return error.what();
    }
}

TEST(Url, ParsesAndComposesInBothWidths) {
    const struct {
        const char* text;
        const char* pieces;
        const char* composed;
    } cases[] = {
        {"http://user:pw@host:8080/a/b?x=1#top", "http|user|pw|host|8080|a/b|x=1|top",
         "http://user:pw@host:8080/a/b?x=1#top"},
        {"uRl:http://h", "http|||h||||", "http://h"},
        {"host:8080/p", "|||host|8080|p||", "host:8080/p"},
        {"user:pw@host", "|user|pw|host||||", "user:pw@host"},
        {"http://a:b@c@host", "http|a|b@c|host||||", "http://a:b@c@host"},
        {"http://@host", "http|||host||||", "http://@host"},
        {"news:comp.lang", "news|||||comp.lang||", "news:/comp.lang"},
        {"mailto:a@b?s", "mailto|||||a@b|s|", "mailto:a@b?s"},
        {"file:///C:/x", "file|||||C:/x||", "file:///C:/x"},
        {"file://srv/share", "file|||srv||share||", "file://srv/share"},
        {"file:////srv/share", "file|||||//srv/share||", "file:////srv/share"},
        {"http://host:/p", "http|||host||p||", "http://host/p"},
        {"http://[::1]:443/", "http|||[::1]|443|||", "http://[::1]:443"},
        {"http://[::1]x/", "http|||[::1]||||", "http://[::1]"},
        {"http://h?", "http|||h||||", "http://h/?"},
        {"a#b?c", "|||a||||b?c", "a/#b?c"},
        {"http://", "No authority information or path present after URL scheme"},
        {"host:", "If URL without scheme contains a colon after host it must contain a port after colon"},
        {"http://[::1", "Host name is specified the IPv6 address, which is not closed by ']'"},
        {"http://:80/", "URL string can not contain port without a host name or address"},
        {"http://user@/x", "URL string con not contain user information without a host name or address"},
        {"http://:pw@host", "URL string can not contain password without a user name"},
    };
    for (const auto& [text, pieces, composed] : cases) {
        SCOPED_TRACE(text);
        const vek::wstring_t wide = vek::text::ToWide(text);
        EXPECT_EQ(Pieces(vek::string_view_t(text)), pieces);
        EXPECT_EQ(Pieces(vek::wstring_view_t(wide)), pieces);
        if (composed) {
            EXPECT_EQ(ComposeUrl(ParseUrl(text)), composed);
            EXPECT_EQ(vek::text::Utf16ToUtf8(ComposeUrl(ParseUrl(wide))), composed);
        }
    }
}

TEST(Url, ComposingChecksThePieces) {
    EXPECT_EQ(ComposeUrl(UrlComponents{.scheme = "http", .host = "::1", .port = "80"}), "http://[::1]:80");
    EXPECT_THROW(ComposeUrl(UrlComponents{}), UrlSyntaxError);
    EXPECT_THROW(ComposeUrl(UrlComponents{.host = "h", .query = "q", .emptyQuery = true}), UrlSyntaxError);
}

TEST(Address, ParsesAndFormatsInBothWidths) {
    const std::pair<const char*, const char*> cases[] = {
        {"0x7f.0.0.01", "127.0.0.1"},
        {"::", "::"},
        {"::1", "::1"},
        {"1::", "1::"},
        {"00001::2", "1::2"},
        {"1:0:0:2:0:0:0:3", "1::2:0:0:0:3"},
        {"1:0:2:3:4:5:6:0", "1:0:2:3:4:5:6:0"},
        {"::ffff:102:304", "::ffff:1.2.3.4"},
        {"::1.2.3.4", "::1.2.3.4"},
        {"fe80::5efe:1.2.3.4", "fe80::5efe:1.2.3.4"},
        {"1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:102:304"},
        {"[fe80::1%12]:8080", "fe80::1"},
    };
    for (const auto& [text, formatted] : cases) {
        EXPECT_EQ(FormatIpAddress(ParseIpAddress(text).value_or(IpAddress{})).View(), formatted);
        EXPECT_EQ(ParseIpAddress(vek::text::ToWide(text)), ParseIpAddress(text));
    }
    for (const char* text : {"", ":", "256.1.1.1", "1.2.3", "08.1.1.1", "1::2::3", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9",
                             "10000::", "::1:", "1:2:3:4::5:6:7:8", "1:2:3:4:5:6:7:1.2.3.4", "[::1]:", "[::1]:65536",
                             "[::1", "::1]", "::1%"})
        EXPECT_FALSE(ParseIpAddress(text)) << text;
}

TEST(Address, EndpointShowsOnlyWhatItHas) {
    EXPECT_EQ(FormatIpEndpoint({}).View(), "");
    EXPECT_EQ(FormatIpEndpoint({IpAddress::FromIpv4(0x01020304), 0, 80}).View(), "1.2.3.4:80");
    EXPECT_EQ(FormatIpEndpoint({IpAddress::FromIpv6(0), 7, 443}).View(), "[::%7]:443");
}

TEST(Parsers, AllocateNothing) {
    const char16_t wideUrl[] = u"http://user:pw@[fe80::1]:8080/a/b?x=1#top";
    const std::size_t before = AllocationsOfThisThread();
    const auto url = ParseUrl("URL:http://a:b@c@host:8080/a/b?x=1#top");
    const auto wide = ParseUrl(vek::wstring_view_t(wideUrl));
    const auto address = ParseIpAddress("1:0:0:2:0:0:0:3");
    const auto wideAddress = ParseIpAddress(vek::wstring_view_t(u"[fe80::1%12]:8080"));
    IpEndpoint endpoint;
    const vek::result_t parsed = ParseIpEndpointText(u"[fe80::1%12]:8080", endpoint);
    const auto formatted = FormatIpEndpoint(endpoint);
    const std::size_t after = AllocationsOfThisThread();

    EXPECT_EQ(after, before);
    EXPECT_EQ(url.host, "host");
    EXPECT_TRUE(wide.host == u"[fe80::1]");
    EXPECT_TRUE(address && wideAddress);
    EXPECT_OK(parsed);
    EXPECT_EQ(formatted.View(), "[fe80::1%12]:8080");

    const std::size_t beforeCounted = AllocationsOfThisThread();
    const vek::string_t counted("a text too long to be inline");
    EXPECT_GT(AllocationsOfThisThread(), beforeCounted) << "the count must see the framework's strings";
}

}  // namespace
}  // namespace wirehub::test
