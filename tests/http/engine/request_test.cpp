#include <openssl/ssl.h>
#include <wirehub/http_statistics.h>

#include "engine_fixture.h"
#include "support/host_certificate.h"
#include "support/process.h"
#include "tls/revocation_checker.h"

namespace wirehub::test {
namespace {

/// Answers "/STATUS?LOCATION" with that redirect and a long body, and anything else with its target.
std::string Redirector(const SeenRequest& request) {
    const std::size_t query = request.target.find('?');
    if (query == std::string::npos)
        return Reply(200, request.target);
    return Reply(std::stoi(request.target.substr(1)), Noise(50'000),
                 "Location: " + request.target.substr(query + 1) + "\r\n");
}

using Redirects = EngineTest;

TEST_F(Redirects, KeepMethodBodyAndConnectionAndLeaveLoginsAtTheirOrigin) {
    const HttpServer home(Redirector);
    const HttpServer away(Redirector, Tls());
    HttpRequestParameters request = Upload(HttpMethod::kPost, home.Url("/301?302?/307?" + away.Url("/end")), "data");
    request.headers = {{"Authorization", "Bearer a"}, {"cookie", "b"}, {"Host", "home.test"}, {"X-Other", "c"}};
    const Fetched fetched = Fetch(request);
    EXPECT_EQ(fetched.body, "/end");
    EXPECT_EQ(std::string_view(fetched.response->effectiveUrl), away.Url("/end"));

    EXPECT_EQ(home.Connections(), 1u);
    EXPECT_EQ(home.Requests().at(2).Header("Cookie"), "b");
    const SeenRequest last = away.Requests().at(0);
    EXPECT_EQ(last.method + last.body, "POSTdata");
    EXPECT_EQ(last.Header("X-Other"), "c");
    EXPECT_EQ(last.Header("Host"), "localhost:" + std::to_string(away.Port()));
    EXPECT_FALSE(last.Header("Authorization") || last.Header("Cookie"));
}

TEST_F(Redirects, StopAtTheLimitABarredSchemeOrAnotherStatus) {
    m_config.supportedRedirectProtocols = redirect_protocols::kHttps;
    const HttpServer server(Redirector, Tls());
    const auto fetch = [&](const char* target, std::uint16_t limit) {
        HttpRequestParameters request = Get(server.Url(target));
        request.maxRedirectsCount = limit;
        return Fetch(request);
    };
    EXPECT_EQ(fetch("/302?/302?/end", 2).body, "/end");
    EXPECT_RESULT(fetch("/302?/302?/302?/end", 2).result, kTooManyRedirects);
    EXPECT_EQ(fetch("/302?/end", 0).response->redirectUrl, "/end");
    EXPECT_EQ(fetch("/303?/end", 2).Status(), 303);
    EXPECT_EQ(fetch("/308?/end", 2).Status(), 308);
    EXPECT_RESULT(fetch("/302?http://127.0.0.1:1/", 2).result, kUnsupportedProtocol);
}

/// Fails with `failure`, or gives `verdict`, or without one waits until it is cancelled.
struct Checker final : vek::Implements<tls::ICertificatesRevocationChecker> {
    pplx::task<CertRevokeStatus> CheckCertificatesRevocation(CheckPolicy, const std::optional<ProxySettings>*,
                                                             const vek::CancellationToken& token, vek::ITracer*,
                                                             vek::string_view_t, DerChain, vek::bytes_view_t,
                                                             vek::datetime::DateTime) override {
        const pplx::task_completion_event<CertRevokeStatus> done;
        if (vek::Failed(failure))
            done.set_exception(vek::ResultCodeException(failure));
        else if (verdict)
            done.set(*verdict);
        else
            cancellation.emplace(token, [done] { done.set(CertRevokeStatus::kUnknown); });
        return pplx::create_task(done);
    }

    vek::result_t failure = vek::kOk;
    std::optional<CertRevokeStatus> verdict;
    std::optional<vek::CancellationCallback> cancellation;
};

class Https : public EngineTest {
protected:
    Https() {
        m_host.Locator()->Register<IHttpQualityStatSender>(m_statistics);
        m_config.flags |= http_client_flags::kReportHttpsErrors | http_client_flags::kUseLocalSslSessionCache;
    }

    const vek::objptr_t<Statistics> m_statistics = vek::MakeObject<Statistics>();
};

TEST_F(Https, ASecondConnectionResumesTheSession) {
    const HttpServer server(AlwaysOk, Tls());
    HttpRequestParameters request = Get(server.Url());
    request.keepAlive = false;
    EXPECT_OK(Fetch(request).result);
    EXPECT_OK(Fetch(request).result);
    EXPECT_EQ(server.Connections(), 2u);
    EXPECT_TRUE(server.Requests().at(1).resumed);
}

TEST_F(Https, ABadCertificateIsRefusedAndReported) {
    const Certificate expired = m_pki.root.Issue({.notAfter = -std::chrono::hours(1)});
    const HttpServer server(AlwaysOk, {.tls = expired.WriteFiles(m_pki.folder, "expired")});
    HttpRequestParameters request = Get(server.Url());
    EXPECT_RESULT(Fetch(request).result, kServerCertificateHasExpired);
    request.hideCertificateCheckErrors = true;
    EXPECT_RESULT(Fetch(request).result, kInvalidPeerCertificate);
    EXPECT_THAT(server.Requests(), testing::IsEmpty());
    EXPECT_FALSE(m_host.CertificateErrors().Take().empty());
}

TEST_F(Https, ARefusalAfterTheHandshakeIsAConnectErrorToTheCaller) {
    HttpServerOptions options = Tls();
    options.configureTls = [](SSL_CTX* context) {
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    };
    options.tlsOnAccept = false;
    const HttpServer server(
        [](HttpConnection& connection) {
            connection.StartTls();
            connection.Hang();
        },
        options);
    EXPECT_RESULT(Fetch(server.Url()).result, kSslConnectError);
    EXPECT_RESULT(m_statistics->records.at(0).overallErrorCode, kUnexpectedNetworkError);
    EXPECT_EQ(m_statistics->records.at(0).underlyingLibraryErrorType, UnderlyingLibrary::kAsio);
}

TEST_F(Https, TheHandshakeGoesOnWithTheHostsCertificateUnderANewTimeout) {
    const auto prompt = vek::MakeObject<CertificatePrompt>();
    const auto user = vek::MakeObject<HostCertificate>(m_pki.root.Issue());
    prompt->answer = [&](auto* callback) { return callback->OnCertificateRequestCompleted(vek::kOk, user.get()); };
    m_config.clientCertificateRequest = prompt;
    m_config.checkCertificateRevocation = true;
    const auto checker = vek::MakeObject<Checker>();
    m_host.Locator()->Register<tls::ICertificatesRevocationChecker>(checker);
    HttpServerOptions options = Tls();
    options.configureTls = [&](SSL_CTX* context) {
        SSL_CTX_load_verify_file(context, m_pki.files.ca.c_str());
        SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    };
    const HttpServer server(AlwaysOk, options);

    HttpRequestParameters limited = Get(server.Url());
    limited.connectTimeout = 500;
    EXPECT_RESULT(Fetch(limited).result, vek::kOperationTimeout);
    checker->verdict = CertRevokeStatus::kGood;
    EXPECT_EQ(Fetch(server.Url()).body, "ok");
}

TEST_F(Https, OnlyFailuresAndSomeStatusesReachTheStatistics) {
    const HttpServer server([](const SeenRequest& request) { return Reply(std::stoi(request.target.substr(1))); },
                            Tls());
    for (const char* target : {"/200", "/502", "/405"})
        EXPECT_OK(Fetch(server.Url(target)).result);
    EXPECT_RESULT(Fetch("http://127.0.0.1:" + std::to_string(FreePort())).result, kCouldntConnect);

    ASSERT_EQ(m_statistics->records.size(), 2u);
    const HttpErrorInfo& refused = m_statistics->records[0];
    EXPECT_EQ(refused.resultHttpStatusCode, 405);
    EXPECT_EQ(refused.requestInfo.serverEndpoint.port, server.Port());
    EXPECT_TRUE(refused.dnsResolveDuration && refused.serverConnectDuration && refused.httpRequestDuration);
    EXPECT_RESULT(m_statistics->records[1].overallErrorCode, kCouldntConnect);
    EXPECT_FALSE(m_statistics->records[1].serverConnectDuration);
}

TEST_F(Https, NothingIsSentBeforeAGoodRevocationVerdict) {
    m_config.checkCertificateRevocation = true;
    EXPECT_TRUE(vek::Failed(ResultOf([&] { return &Client(); })));
    const auto checker = vek::MakeObject<Checker>();
    m_host.Locator()->Register<tls::ICertificatesRevocationChecker>(checker);
    const HttpServer server(AlwaysOk, Tls());

    const vek::CancellationSource source;
    const auto pending = Client().Request(Get(server.Url()), source.GetToken());
    ASSERT_TRUE(m_host.Traces().WaitFor("CheckCertificateRevocation "));
    source.RequestCancel();
    EXPECT_RESULT(Finish(pending).result, vek::kOperationCancelled);

    HttpRequestParameters limited = Get(server.Url());
    limited.connectTimeout = 200;
    EXPECT_RESULT(Fetch(limited).result, vek::kOperationTimeout);

    checker->verdict = CertRevokeStatus::kRevoked;
    EXPECT_RESULT(Fetch(server.Url()).result, kServerCertificateIsRevoked);
    checker->verdict = CertRevokeStatus::kGood;
    checker->failure = kCouldntConnect;
    EXPECT_RESULT(Fetch(server.Url()).result, kUnexpectedNetworkErrorOnCertificateRevocation);
    EXPECT_THAT(server.Requests(), testing::IsEmpty());
    checker->failure = vek::kOk;
    EXPECT_OK(Fetch(server.Url()).result);
}

}  // namespace
}  // namespace wirehub::test
