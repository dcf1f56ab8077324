#include <wirehub/http_result.h>

#include <boost/system/system_error.hpp>

#include "http/engine/network_error.h"
#include "http/engine/request_parameters.h"
#include "http/engine/transport_config.h"
#include "support/test_host.h"
#include "vek/trace/to_text.h"

namespace wirehub::test {
namespace {

using http::engine::HttpRequestParameters;
using testing::EndsWith;
using testing::StartsWith;
using vek::trace::ToText;

TEST(Records, ParametersTraceTheirDefaultsAndNoPassword) {
    EXPECT_EQ(ToText(HttpRequestParameters{.url = "http://me:hunter2@h/"}),
              "GET 'http://me:???@h/' requestTimeout: 0 connectTimeout: 0 body: no headers: 0 httpProgressInfo: no "
              "m_endpoint: no useContentDecoders: -1 maxRedirectsCount: 65535 hideCertificateCheckErrors: 0 "
              "keepAlive: 1 customProxySettings: no httpAuthorization: no");

    const HttpRequestParameters unusual{
        .method = static_cast<HttpMethod>(5),
        .requestTimeout = 7,
        .headers = {{"A", "b"}},
        .httpAuthorization = http::engine::HttpAuthorization{HttpAuthorizationKind::kNtlm}};
    EXPECT_THAT(std::string(ToText(unusual)),
                StartsWith(" '' requestTimeout: 7 connectTimeout: 0 body: no headers: 1 "));
    EXPECT_THAT(std::string(ToText(unusual)), EndsWith(" httpAuthorization: Ntlm"));
}

TEST(Records, ConfigTracesItsDefaults) {
    TestHost host;
    const http::engine::ConfigEx config(host.Tracer(), {});
    const std::string text(ToText(config));
    EXPECT_THAT(text, StartsWith("httpVersion 0; caCertificates: 0; proxyImpersonationStrategy: 1; "
                                 "serverAuthenticationStrategy: 0; connectionIdleTimeout: 0; customDnsResolver: 0x"));
    EXPECT_THAT(text, testing::HasSubstr("; proxyAuthorizationFlags: 4294967295; certificatesHandler: no; "
                                         "connectionObserver: no; sslContextCallback: no; flags: 2; "
                                         "dnsResolverSelector: 0; certificatePurposeOid: 0; internalSendBufferSize: 0; "
                                         "internalReceiveBufferSize: 0; supportedRedirectProtocols: 4294967295; "
                                         "connectionPoolSettings: m_connectionStaleTimeout 118000; "
                                         "certificateRevocationCheckPolicy 0; clientCertificateAuth no; "
                                         "clientCertificateRequest 0x"));
}

TEST(Records, ResultCodesHaveTheirNamesAndSocketErrorsTheirCodes) {
    EXPECT_EQ(HttpResultCodeToText(0xA0010000), "");
    EXPECT_EQ(HttpResultCodeToText(0xA0010021), "");
    EXPECT_EQ(HttpResultCodeToText(kCertificateRevocationRequestLimitExceeded),
              "eCertificateRevocationRequestLimitExceeded");
    EXPECT_EQ(HttpResultCodeToText(vek::kInvalidArgument), "Invalid argument");
    EXPECT_EQ(HttpResultCodeToText(0x80990001), "Unknown result code");

    using boost::system::error_code;
    using boost::system::generic_category;
    using boost::system::system_category;
    const std::pair<error_code, vek::result_t> cases[] = {
        {{}, vek::kOk},
        {{ECONNRESET, system_category()}, kUnexpectedNetworkError},
        {{ECONNREFUSED, system_category()}, kUnexpectedNetworkError},
        {{ECANCELED, system_category()}, vek::kOperationCancelled},
        {{ETIMEDOUT, system_category()}, vek::kUnexpected},
        {{ETIMEDOUT, generic_category()}, vek::kOperationTimeout},
        {{ENOMEM, system_category()}, vek::kInsufficientResources},
        {{EINVAL, system_category()}, vek::kUnexpected},
    };
    for (const auto& [error, result] : cases)
        EXPECT_EQ(BoostErrorCodeToResult(error), result) << error.message();
    EXPECT_EQ(
        BoostErrorCodeException({ECONNRESET, system_category()}, "connect failed", kCouldntConnect).GetResultCode(),
        kCouldntConnect);
}

TEST(Records, ProgressPercentsAreTruncated) {
    EXPECT_EQ(ToText(HttpProgressInfo{.bytesToSend = 3, .bytesSent = 1, .bytesToReceive = 3, .bytesReceived = 2}),
              "(cur/tot): 1/3 sent ( 33%), 2/3 rcvd (66%)");
    EXPECT_EQ(ToText(HttpProgressInfo{.bytesSent = 5}), "(cur/tot): 5/0 sent ( 0%), 0/0 rcvd (0%)");
}

}  // namespace
}  // namespace wirehub::test
