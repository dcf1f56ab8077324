#include "http/common/statistics.h"

#include "http/common/client_records.h"
#include "http/common/request_timings.h"
#include "support/expect.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

TEST(Statistics, ARecordNamesTheHostAndOnlyADigestOfThePath) {
    HttpErrorInfo info = http::MakeHttpErrorInfo(HttpStack::kCurl, HttpMethod::kPost, "https://u:p@h.test/abc?q", {});
    http::HttpRequestTimings timings(nullptr);
    timings.StartMeasurement(timings.kDnsResolve);
    timings.StopMeasurement(timings.kDnsResolve);
    timings.StopMeasurement(timings.kServerConnect);
    timings.FillHttpErrorInfo(info);

    const std::string text = vek::trace::ToText(info).c_str();
    EXPECT_THAT(text, testing::StartsWith(" type 2 host h.test path 0x900150983cd24fb0d6963f7d28e17f72"));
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
