#include <wirehub/http_feature_flags.h>

#include "curl_test.h"
#include "support/nginx.h"
#include "support/openssl_server.h"
#include "support/scripted_trust_service.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

/// Answers at once with `verdict`, or leaves the answer to the test.
struct Checker final : vek::Implements<ICertificatesRevocationChecker2, vek::IRequestController> {
    vek::result_t CheckCertificatesRevocation(const RevocationRequestSettings*, vek::string_view_t, DerChain chain,
                                              vek::bytes_view_t stapled, CheckPolicy askedPolicy,
                                              vek::datetime::DateTime, ICertificatesRevocationCheckerCallback* asker,
                                              vek::IRequestController** operation) override {
        ++checks;
        leaf = vek::AsText(chain.back());
        staple = vek::AsText(stapled);
        policy = askedPolicy;
        *operation = vek::objptr_t<vek::IRequestController>(this).detach();
        if (verdict)
            return asker->CertificateChecked(*verdict);
        callback = asker;
        asked.Set();
        return vek::kOk;
    }

    vek::objptr_t<ICertificatesRevocationCheckerCallback> TakeCallback() {
        EXPECT_OK(asked.Wait(kPatienceMs));
        return std::move(callback);
    }

    vek::result_t Wait() override { return vek::kOk; }
    vek::result_t TimedWait(std::uint32_t) override { return vek::kOk; }
    vek::result_t Cancel() override { return cancelled.Set(), vek::kOk; }

    std::optional<CertRevokeStatus> verdict;
    int checks = 0;
    std::string leaf;
    std::string staple;
    CheckPolicy policy = 0;
    vek::objptr_t<ICertificatesRevocationCheckerCallback> callback;
    vek::Event asked{vek::Event::Mode::kAutoReset};
    vek::Event cancelled;
};

class Revocation : public CurlTest {
protected:
    Revocation() {
        host.Locator()->Register<ICertificatesRevocationChecker2>(checker);
        config.checkCertificateRevocation = true;
        config.flags = http_client_flags::kReportHttpsErrors;
    }

    const vek::objptr_t<Checker> checker = vek::MakeObject<Checker>();
};

TEST_F(Revocation, NothingIsSentBeforeAGoodVerdictWhileOtherRequestsGoOn) {
    const HttpServer responder(Echo);
    for (const bool http2 : {false, true}) {
        const Nginx nginx({.tls = pki.files, .http2 = http2, .directives = "location / { return 200 ok; }"});
        config.httpProtocolVertion = http2 ? HttpProtocolVersion::kHttp2 : HttpProtocolVersion::kHttp11;
        NewClient();
        const std::function<vek::result_t(ICertificatesRevocationCheckerCallback&)> verdicts[] = {
            [](auto& asker) { return asker.CertificateChecked(CertRevokeStatus::kRevoked), kInvalidPeerCertificate; },
            [](auto& asker) { return asker.CertificateChecked(CertRevokeStatus::kUnknown), kInvalidPeerCertificate; },
            [](auto& asker) {
                return asker.CheckFailed(kCouldntConnect), kUnexpectedNetworkErrorOnCertificateRevocation;
            },
            [](auto& asker) { return asker.CertificateChecked(CertRevokeStatus::kGood), vek::kOk; },
        };
        for (const auto& give : verdicts) {
            const auto call = Start(nginx.Url("/secret"));
            const auto asker = checker->TakeCallback();
            ASSERT_TRUE(asker);
            EXPECT_OK(Fetch(responder.Url()).result);
            EXPECT_THAT(nginx.AccessLog(), testing::Not(HasSubstr("secret")));
            const vek::result_t expected = give(*asker);
            EXPECT_RESULT(call->Wait().result, expected);
        }
        EXPECT_EQ(Fetch(nginx.Url()).body, "ok");
        EXPECT_EQ(std::exchange(checker->checks, 0), 4);
    }
    EXPECT_EQ(checker->leaf, pki.server.Der());
}

TEST_F(Revocation, TheStapleReachesTheCheckerAndOnlyAGoodSessionIsResumed) {
    const std::string staple = pki.server.MakeOcspResponse({});
    const auto stapleFile = pki.folder.Write("staple", staple);
    for (const char* version : {"-tls1_2", "-tls1_3"}) {
        const OpenSslServer server(pki.server, {version, "-status_file", stapleFile});
        checker->verdict = CertRevokeStatus::kRevoked;
        EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
        EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
        EXPECT_EQ(checker->staple, staple);
        checker->verdict = CertRevokeStatus::kGood;
        EXPECT_OK(Fetch(server.Url()).result);
        EXPECT_THAT(Fetch(server.Url()).body, HasSubstr("Reused, TLS"));
        EXPECT_EQ(std::exchange(checker->checks, 0), 3);
    }
}

TEST_F(Revocation, AnotherChainAfterTheVerdictNeedsItsOwn) {
    const Certificate other = pki.root.Issue();
    const std::uint16_t port = FreePort();
    std::optional<HttpServer> server(std::in_place, Echo, HttpServerOptions{.tls = pki.files, .port = port});
    const auto call = Start(server->Url());
    const auto asker = checker->TakeCallback();
    server.emplace(Echo, HttpServerOptions{.tls = other.WriteFiles(pki.folder, "other"), .port = port});
    checker->verdict = CertRevokeStatus::kRevoked;
    asker->CertificateChecked(CertRevokeStatus::kGood);
    EXPECT_RESULT(call->Wait().result, kInvalidPeerCertificate);
    EXPECT_EQ(checker->leaf, other.Der());
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(Revocation, ThePolicyAndTheCertificateDecideWhatAMissingStapleMeans) {
    const Certificate mustStaple = pki.root.Issue({.extensions = {{"tlsfeature", "status_request"}}});
    const Certificate withResponder =
        pki.root.Issue({.extensions = {{"authorityInfoAccess", "OCSP;URI:http://localhost/"}}});
    const struct {
        const Certificate& certificate;
        const char* policy;
        vek::result_t result;
        int checks;
    } cases[] = {
        {mustStaple, "", kInvalidPeerCertificate, 0}, {withResponder, "Stapling", kInvalidPeerCertificate, 0},
        {pki.server, "Stapling", vek::kOk, 0},        {mustStaple, "none", vek::kOk, 0},
        {withResponder, "Ocsp,Crl", vek::kOk, 1},
    };
    checker->verdict = CertRevokeStatus::kGood;
    for (const auto& test : cases) {
        SCOPED_TRACE(&test - cases);
        host.Flags().Set(features::kCertificateVerificationPolicy, test.policy);
        const HttpServer server(Echo, {.tls = test.certificate.WriteFiles(pki.folder, "case")});
        EXPECT_RESULT(Fetch(server.Url()).result, test.result);
        EXPECT_EQ(checker->checks, test.checks);
        if (vek::Failed(test.result)) {
            EXPECT_RESULT(host.CertificateErrors().Take().at(0).verificationErrors.at(0).code,
                          kCertificateUntrustedByOscpStappling);
        }
    }
    EXPECT_EQ(checker->policy, kCheckOcsp | kCheckCrl);
}

TEST_F(Revocation, ARequestEndsWhenCancelledOrWithoutAChecker) {
    const HttpServer server(Echo, {.tls = pki.files});
    const auto call = Start(server.Url());
    const auto asker = checker->TakeCallback();
    call->handle->Cancel();
    EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    EXPECT_OK(checker->cancelled.Wait(kPatienceMs));
    client.reset();
    asker->CheckFailed(vek::kOperationCancelled);

    host.Locator()->Register<ICertificatesRevocationChecker2>(nullptr);
    EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Revocation, TheTrustServicesVerdictsGoOutWithTheRequest) {
    const auto service = vek::MakeObject<ScriptedTrustService>();
    host.Locator()->Register<crypto::vlx::IVlxService>(service);
    service->flags = {0x11, 3};
    checker->verdict = CertRevokeStatus::kGood;
    config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseVlxTrustMode1;
    config.flags = http_client_flags::kReportVlxVerdicts;
    const HttpServer server(Echo, {.tls = pki.files});
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_EQ(server.Requests().at(0).Header("qv-vlx"), "11 3");
}

}  // namespace
}  // namespace wirehub::test
