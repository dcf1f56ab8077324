#include "http/common/statistics.h"

#include "http/common/client_records.h"
#include "http/common/md5.h"
#include "http/common/request_timings.h"
#include "support/expect.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

std::string Md5Text(std::string_view text) {
    return vek::trace::ToText(vek::trace::HexBytes{http::Md5Digest(vek::AsBytes(text))}).c_str();
}

TEST(Statistics, DigestsTextsOnEitherSideOfABlockBoundary) {
    EXPECT_EQ(Md5Text(""), "0xd41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Text(std::string(55, 'a')), "0xef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(Md5Text(std::string(56, 'a')), "0x3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(Md5Text(std::string(64, 'a')), "0x014842d480b571495a4a0363793f7367");
}

TEST(Statistics, ARecordNamesTheHostAndOnlyADigestOfThePath) {
    HttpErrorInfo info = http::MakeHttpErrorInfo(HttpStack::kCurl, HttpMethod::kPost, "https://u:p@h.test/abc?q", {});
    http::HttpRequestTimings timings(nullptr);
    timings.StartMeasurement(timings.kDnsResolve);
    timings.StopMeasurement(timings.kDnsResolve);
    timings.StopMeasurement(timings.kServerConnect);
    timings.FillHttpErrorInfo(info);

    const std::string text = vek::trace::ToText(info).c_str();
    EXPECT_THAT(text, testing::StartsWith(" type 2 host h.test path " + Md5Text("abc")));
    EXPECT_THAT(text, testing::ContainsRegex("dnsResolveDuration [0-9]+ .* serverConnectDuration None"));
    EXPECT_NE(info.versionId, 0u);
    EXPECT_EQ(http::ParseVersionId("65535.2.3.4-rc"), 0xffff000200030004u);
    EXPECT_EQ(http::ParseVersionId("1.2.3"), 0u);
}

TEST(CallbackVersions, OlderOnesReceiveOnlyTheCodesTheyKnow) {
    const vek::result_t cases[][3] = {
        {kUnexpectedNetworkError, vek::kUnexpected, vek::kUnexpected},
        {kCertificateRevocationRequestLimitExceeded, kInvalidPeerCertificate, kInvalidPeerCertificate},
        {kServerCertificateHasExpired, kServerCertificateHasExpired, kInvalidPeerCertificate},
        {kCertificateUntrustedByOscpStappling, kCertificateUntrustedByOscpStappling, kInvalidPeerCertificate},
        {kServerCertificateIsRevoked, kServerCertificateIsRevoked, kServerCertificateIsRevoked},
        {0xa02a0001, 0xa02a0001, 0xa02a0001},
    };
    for (const auto& [result, second, first] : cases) {
        EXPECT_RESULT(http_client::MapResultForCallback2(result), second);
        EXPECT_RESULT(http_client::MapResultForCallback(result), first);
    }
}

}  // namespace
}  // namespace wirehub::test
