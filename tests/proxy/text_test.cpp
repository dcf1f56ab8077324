/*
 * Tables of literal text and expected result check how proxy settings, proxy and bypass lists,
 * public suffixes and DHCP lease files are read. The loops use EXPECT and print the input, so one
 * bad row neither hides the rows after it nor leaves its text unknown.
 */
#include "proxy/proxy_text.h"
#include "proxy/system/public_suffix.h"
#include "proxy/system/wpad.h"
#include "proxy_fixtures.h"

namespace wirehub::test {
namespace {

using vek::text::ToWide;

TEST(ProxyText, PicksTheManualProxyOfTheScheme) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"p:8080", "https://t", "p:8080"},
        {"http=a:80;https=b:443", "https://t", "b:443"},
        {"http=a:80;https=b:443", "HTTPS://t", "a:80"},
        {"http=http://[::1]:81", "http://t", "[::1]:81"},
        {"http=a", "http://t", "a:0"},
        {"http=a:80", "https://t", "DIRECT"},
        {"ftp=f:21", "http://t", "DIRECT"},
        {"http=a:70000", "http://t", "DIRECT"},
        {"", "http://t", "DIRECT"},
    };
    for (const auto& [text, url, expected] : cases)
        EXPECT_EQ(Show({proxy::ParseIeProxyForUrl(ToWide(text), ToWide(url))}), expected) << text;
}

TEST(ProxyText, SkipsUnusableListEntries) {
    EXPECT_EQ(Show(proxy::ParseProxyList(u";a:1 b;; https://c socks://d socks=e:1080 f:99999 http://g:x ")),
              "a:1 b:80 c:443 e:1080");
}

// The star in *.corp does not cover the dot, so corp itself is not bypassed. [::1] has no dot
// either, yet it is not <local>.
TEST(ProxyText, BypassKnowsOnlyALeadingStar) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"x;A.CORP", "a.corp", true}, {"*.corp", "x.corp", true},
        {"*.corp", "corp", false},    {"*", "a", true},
        {"a.*", "a.corp", false},     {"<local>", "intra", true},
        {"<local>", "a.corp", false}, {"<local>", "[::1]", false},
    };
    for (const auto& [list, host, bypassed] : cases)
        EXPECT_EQ(proxy::IsBypassedByList(ToWide(list), u"http://" + ToWide(host) + u":80"), bypassed)
            << list << ' ' << host;
}

TEST(PublicSuffixes, AreTheListedOnesAndEveryTopLevelDomain) {
    const proxy::PublicSuffixList list;
    for (const char* suffix : {"com", "CO.uk", "github.io", "xn--p1ai", "lan", "test"})
        EXPECT_TRUE(list.IsPublicSuffix(suffix)) << suffix;
    for (const char* domain : {"example.com", "Corp.Example.CO.UK", "x.github.io", "other.test"})
        EXPECT_FALSE(list.IsPublicSuffix(domain)) << domain;
}

TEST(Leases, GiveTheUrlOfTheCurrentLease) {
    constexpr std::time_t kNow = 1'700'000'000;  // In November 2023.
    const std::pair<const char*, const char*> cases[] = {
        {"lease {\n option wpad \"http://old/\";\n}\nlease {\n option wpad \"http://a/p\\012\";\n expire never;\n}\n",
         "http://a/p"},
        {"lease {\n option unknown-252 68:74:74:70:3a:2f:2f:61:a:0;\n expire 1 2024/01/01 00:00:00;\n}\n", "http://a"},
        {"ADDRESS=10.0.0.2\nOPTION_252=687474703a2f2f6100\n", "http://a"},
        {"[dhcp4]\ndhcp4.wpad=https://a/p\n", "https://a/p"},
        {"lease {\n option wpad \"http://old/\";\n}\nlease {\n expire never;\n}\n", ""},
        {"lease {\n option wpad \"http://a/\";\n expire 0 2023/01/01 00:00:00;\n}\n", ""},
        {"lease {\n option wpad \"http://a/\";\n expire epoch 1600000000; # Sun Sep 13\n}\n", ""},
        {"lease {\n option wpad \"file:///etc/passwd\";\n}\n", ""},
        {"OPTION_252=zz\n", ""},
    };
    for (const auto& [file, url] : cases)
        EXPECT_EQ(proxy::FindPacUrlInLeases(file, kNow).value_or(""), url) << file;
}

}  // namespace
}  // namespace wirehub::test
