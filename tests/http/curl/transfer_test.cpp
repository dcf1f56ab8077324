#include <wirehub/http_statistics.h>

#include <thread>

#include "curl_test.h"
#include "support/compress.h"
#include "support/http2_script.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using Transfer = CurlTest;

struct PrivacyFilter final : vek::Implements<vek::ITracerCategoryFilter> {
    bool IsFiltered(std::uint32_t category, std::uint32_t) override { return category == kProtectedData; }
};

TEST_F(Transfer, TheHostsFilterKeepsBodiesAndUserNamesOutOfTraces) {
    const HttpServer server(Echo);
    options.authorization = {AuthorizationKind::kBasic, "carol", "secret"};
    Fetch(server.Url());
    host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<PrivacyFilter>());
    Fetch(server.Url());
    EXPECT_EQ(host.Traces().Count("carol"), 1u);
    EXPECT_EQ(host.Traces().Count("(3b)\t474554"), 1u);
}

TEST_F(Transfer, TakesAFileToNginxAndBackInEveryProtocol) {
    host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<PrivacyFilter>());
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

TEST_F(Transfer, SendsBodiesAndHeadersAndCountsTheBytes) {
    const HttpServer server(Echo);
    options.headers = {{"X-A", "1"}, {"X-B", "2"}};
    const auto call = Start(server.Url(), HttpMethod::kPost, vek::MakeObject<vek::MemoryIo>("abc").get());
    const Answer answer = call->Wait();
    EXPECT_EQ(answer.body, "POSTabc");
    EXPECT_EQ(answer.contentType, "text/echo");
    EXPECT_EQ(answer.effectiveUrl, server.Url());
    HttpProgressInfo progress;
    EXPECT_OK(call->handle->GetRequestProgress(progress));
    EXPECT_EQ(progress, (HttpProgressInfo{3, 3, 7, 7}));
    EXPECT_THAT(server.Requests()[0].head, HasSubstr("X-A: 1\r\nX-B: 2\r\nUser-Agent: QvHttpClientCurl/"));

    options.headers = {{"user-agent", "mine"}};
    EXPECT_EQ(Send(HttpMethod::kDelete, "HTTP" + server.Url().substr(4), "x").body, "DELETEx");
    EXPECT_THAT(server.Requests()[1].head, Not(HasSubstr("QvHttpClientCurl")));
    EXPECT_EQ(Start(server.Url(), HttpMethod::kPost)->Wait().body, "POST");
    EXPECT_EQ(Start(server.Url(), HttpMethod::kPut)->Wait().body, "PUT");
    EXPECT_EQ(server.Connections(), 1u);

    config.connectionIdleTimeout = 0;
    NewClient();
    Fetch(server.Url());
    Fetch(server.Url());
    EXPECT_EQ(server.Connections(), 2u);
}

TEST_F(Transfer, DecodesWhatItAskedFor) {
    const Nginx nginx({.directives = "gzip on; gzip_types *;"});
    const std::string content(10'000, 'x');
    nginx.Publish("a", content);
    options.acceptEncoding = "gzip";
    const Answer answer = Fetch(nginx.Url("/a"));
    EXPECT_THAT(answer.headers, HasSubstr("Content-Encoding: gzip"));
    EXPECT_EQ(answer.body, content);
}

// The engine's decoder takes gzip and deflate alone; what else libcurl knows, it decodes, and it refuses the rest.
TEST_F(Transfer, LeavesToLibcurlTheCodingsThatOnlyItKnows) {
    const std::string body = "hello, world";
    const std::string packed = Compress(body, kGzip);
    const std::pair<std::string, std::string> codings[] = {
        {"x-gzip", packed}, {"gzip, gzip", Compress(packed, kGzip)}, {"identity", body}};
    options.acceptEncoding = "gzip, deflate, br";
    for (const auto& [coding, content] : codings) {
        SCOPED_TRACE(coding);
        const HttpServer server(
            [&](const SeenRequest&) { return Reply(200, content, "Content-Encoding: " + coding + "\r\n"); });
        EXPECT_EQ(Fetch(server.Url()).body, body);
    }
    const HttpServer unknown([&](const SeenRequest&) { return Reply(200, body, "Content-Encoding: unheard-of\r\n"); });
    EXPECT_RESULT(Fetch(unknown.Url()).result, vek::kUnexpected);
}

TEST_F(Transfer, OnlyBracketsStraightAfterTheHostSelectALocalSocket) {
    const std::string socket = pki.folder / "s.sock";
    const Nginx nginx({.directives = "listen unix:" + socket + "; location /who { return 200 $remote_addr; }"});
    EXPECT_EQ(Fetch("http://nowhere.invalid:[" + socket + "]/who").body, "unix:");
    EXPECT_EQ(Fetch(nginx.Url("/who?next=:[" + socket + "]")).body, "127.0.0.1");

    const HttpServer server([&](const SeenRequest&) { return Redirect(302, "http://localhost:[" + socket + "]/who"); });
    EXPECT_TRUE(vek::Failed(Fetch(server.Url()).result));
}

TEST_F(Transfer, RefusesAtOnceWhatCannotBeSent) {
    NewClient();
    const auto call = vek::MakeObject<Call>();
    const auto start = [&](std::string_view url, HttpMethod method = HttpMethod::kGet) {
        return client->Request(url, options, method, nullptr, nullptr, call.get(), call->handle.put());
    };
    EXPECT_RESULT(start("ftp://user:secret@localhost/"), vek::kInvalidArgument);
    EXPECT_RESULT(start("localhost"), vek::kInvalidArgument);
    EXPECT_RESULT(start("http://localhost/a\r\nb"), vek::kInvalidArgument);
    EXPECT_RESULT(start("http://localhost/", HttpMethod{5}), vek::kInvalidArgument);
    for (const HttpHeaderView header : {HttpHeaderView{"A", "b\r\nC: d"},
                                        {"A\n", "b"},
                                        {"A", {"b\0c", 3}},
                                        {"Authorization ", "secret"},
                                        {"", "b"},
                                        {"A:B", "b"},
                                        {"X\tY", "b"}}) {
        options.headers = {header};
        EXPECT_RESULT(start("http://localhost/"), vek::kInvalidArgument);
    }
    EXPECT_FALSE(call->handle);
    ExpectUntraced("secret");
}

// libcurl's own check, at a byte a second over whole seconds, would let each run to twice its time.
TEST_F(Transfer, AStallEndsWithinItsTimeOutAndASecond) {
    const HttpServer bodyOverHttp1([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        connection.Hang();
    });
    const HttpServer bodyOverHttp2(
        [](HttpConnection& connection) {
            h2::Greet(connection);
            h2::Expect(connection, NGHTTP2_HEADERS);
            connection.Send(h2::Headers(1, {{":status", "200"}, {"content-length", "10"}}) +
                            h2::Data(1, "01234", false));
            connection.Hang();
        },
        h2::ServerOptions(pki.files));
    // Never opens its window for more of the body than the first 64 KiB.
    const HttpServer uploadOverHttp2(
        [](HttpConnection& connection) {
            h2::Greet(connection);
            connection.Hang();
        },
        h2::ServerOptions(pki.files));
    constexpr std::chrono::milliseconds kTimeout{3000};
    options.requestTimeoutMs = kTimeout.count();
    const auto start = std::chrono::steady_clock::now();
    const auto http1 = NewClient();
    const auto calls = {Start(bodyOverHttp1.Url()),
                        [&] {
                            config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
                            NewClient();
                            return Start(bodyOverHttp2.Url());
                        }(),
                        Start(uploadOverHttp2.Url(), HttpMethod::kPut,
                              vek::MakeObject<vek::MemoryIo>(std::string(1 << 20, 'x')).get())};
    for (const auto& call : calls)
        EXPECT_RESULT(call->Wait().result, vek::kOperationTimeout);
    // Some room for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout + std::chrono::milliseconds(1700));
}

TEST_F(Transfer, AnExpectThatIsNeverAnsweredIsNoStall) {
    const HttpServer server([](HttpConnection& connection) {
        const std::optional<SeenRequest> request = connection.ReadHead();
        ASSERT_TRUE(request && request->Header("Expect"));
        connection.ReadBytes(std::stoull(request->Header("Content-Length").value_or("0")));
        connection.Send(Reply(200, "read"));
    });
    // The body's traces would cost the processing thread more than the time-out under a sanitizer.
    host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<PrivacyFilter>());
    options.requestTimeoutMs = 300;
    EXPECT_EQ(Send(HttpMethod::kPut, server.Url(), std::string(2 << 20, 'x')).body, "read");
}

// As libcurl's own check counts it: in whole seconds, rounded up.
TEST_F(Transfer, ATimeOutBelowASecondLetsTheServerThinkForASecond) {
    const HttpServer server([](HttpConnection& connection) {
        connection.ReadRequest();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        connection.Send(Reply(200, "late"));
    });
    options.requestTimeoutMs = 100;
    EXPECT_EQ(Fetch(server.Url()).body, "late");
}

TEST_F(Transfer, EachFailureHasItsCodeAndOlderCallbacksTheirs) {
    const HttpServer truncating([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    });
    const HttpServer stalling(Stall);
    options.requestTimeoutMs = 1;
    EXPECT_RESULT(Fetch(stalling.Url()).result, vek::kOperationTimeout);
    options.requestTimeoutMs = 0;
    EXPECT_RESULT(Fetch(LocalUrl(FreePort())).result, kCouldntConnect);
    EXPECT_RESULT(Fetch(truncating.Url()).result, kUnexpectedNetworkError);
    EXPECT_RESULT(Fetch("http://localhost:70000/").result, vek::kInvalidArgument);
    EXPECT_RESULT(Fetch("http://local host/").result, kInvalidUrl);

    const vek::objptr_t<Call> calls[] = {vek::MakeObject<Call>(), vek::MakeObject<Call>(), vek::MakeObject<Call>(),
                                         vek::MakeObject<Call>()};
    const std::string url = truncating.Url();
    const std::string elsewhere = LocalUrl(truncating.Port(), "http://nowhere.invalid");
    const HttpRequestEndpoint loopback{{1, 0, 0, 127}, HttpRequestEndpoint::kIpv4};
    const auto withEndpoint = vek::TryQueryInterface<IHttpClientAsyncWithEndpoint>(client.get());
    constexpr HttpMethod kGet = HttpMethod::kGet;
    vek::TryQueryInterface<IHttpClientAsync>(client.get())
        ->Request(url, options, kGet, {}, {}, calls[0].get(), calls[0]->handle.put());
    withEndpoint->Request(url, {}, options, kGet, {}, {}, calls[1].get(), calls[1]->handle.put());
    withEndpoint->Request2(url, {}, options, kGet, {}, {}, calls[2].get(), calls[2]->handle.put());
    withEndpoint->RequestToEndpoint(elsewhere, loopback, options, kGet, {}, {}, calls[3].get(), calls[3]->handle.put());
    for (const auto& call : calls)
        EXPECT_RESULT(call->Wait().result, vek::kUnexpected);
    EXPECT_EQ(truncating.Requests().size(), 5u);
}

TEST_F(Transfer, ReportsFailuresAndTellingStatusesAsStatistics) {
    struct Sender final : vek::Implements<IHttpQualityStatSender> {
        vek::result_t SendHttpErrorInfoStat(const HttpErrorInfo& info) override {
            records.push_back(info);
            return vek::kOk;
        }

        std::vector<HttpErrorInfo> records;
    };
    const auto sender = vek::MakeObject<Sender>();
    host.Locator()->Register<IHttpQualityStatSender>(sender);
    const HttpServer server([](const SeenRequest& request) { return Reply(std::stoi(request.target.substr(1))); });
    for (const auto flags : {0u, http_client_flags::kReportHttpsErrors | http_client_flags::kDisableHttpErrorInfo,
                             http_client_flags::kReportHttpsErrors}) {
        config.flags = flags;
        NewClient();
        Fetch(server.Url("/200"));
        Fetch(server.Url("/404"));
        Fetch(LocalUrl(FreePort(), "https://127.0.0.1"));
    }

    ASSERT_EQ(sender->records.size(), 2u);
    const auto& [answered, refused] = std::tie(sender->records[0], sender->records[1]);
    EXPECT_EQ(answered.resultHttpStatusCode, 404);
    EXPECT_EQ(answered.requestInfo.serverEndpoint.port, server.Port());
    EXPECT_EQ(answered.requestInfoFlags, request_info_flags::kPlainHttp);
    EXPECT_TRUE(answered.httpRequestDuration && !answered.certificateRevocationCheckDuration);
    EXPECT_RESULT(refused.overallErrorCode, kCouldntConnect);
    EXPECT_EQ(refused.underlyingLibraryErrorCode, 7u);
    EXPECT_EQ(refused.requestInfoFlags, request_info_flags::kAnyTlsVersion);
}

TEST_F(Transfer, FollowsThreeKindsOfRedirectUpToTheLimit) {
    const HttpServer server([](const SeenRequest& request) {
        if (request.target == "/end")
            return Echo(request);
        if (request.target == "/nowhere")
            return Reply(302, "lost");
        if (request.target == "/loop" || request.target == "/ftp")
            return Redirect(302, request.target == "/loop" ? "loop" : "ftp://localhost/");
        return Redirect(std::stoi(request.target.substr(1)), "/end");
    });
    for (const char* target : {"/301", "/302", "/307"}) {
        const auto call = Start(server.Url(target), HttpMethod::kPost, vek::MakeObject<vek::MemoryIo>("abc").get());
        const Answer answer = call->Wait();
        EXPECT_EQ(answer.body, "POSTabc");
        EXPECT_EQ(answer.effectiveUrl, server.Url("/end"));
        EXPECT_EQ(answer.redirectUrl, "");
        HttpProgressInfo progress;
        call->handle->GetRequestProgress(progress);
        EXPECT_EQ(progress, (HttpProgressInfo{6, 6, 12, 12}));
    }
    EXPECT_EQ(Fetch(server.Url("/303")).redirectUrl, server.Url("/end"));
    EXPECT_EQ(Fetch(server.Url("/308")).body, "moved");
    EXPECT_EQ(Fetch(server.Url("/nowhere")).body, "lost");
    EXPECT_RESULT(Fetch(server.Url("/ftp")).result, kUnsupportedProtocol);
    const std::size_t before = server.Requests().size();
    EXPECT_RESULT(Fetch(server.Url("/loop")).result, kTooManyRedirects);
    EXPECT_EQ(server.Requests().size() - before, 31u);

    config.redirectProtocols = redirect_protocols::kHttps;
    NewClient();
    EXPECT_RESULT(Fetch(server.Url("/302")).result, kUnsupportedProtocol);
    options.maxRedirects = 0;
    EXPECT_EQ(Fetch(server.Url("/302")).body, "moved");
}

TEST_F(Transfer, ALoginStaysWithinItsOriginAndOutOfTracesAndUrls) {
    const HttpServer other(Echo);
    const HttpServer first([&](const SeenRequest& request) {
        return request.target == "/"       ? Redirect(302, "/near")
               : request.target == "/near" ? Redirect(302, other.Url())
                                           : Redirect(303, "/x");
    });
    options.authorization = {AuthorizationKind::kBasic, "user", "secret"};
    options.headers = {{"Cookie", "c"}, {"X-Kept", "1"}};
    EXPECT_EQ(Fetch(first.Url()).status, 200u);
    EXPECT_EQ(first.Requests().at(1).Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
    EXPECT_EQ(first.Requests().at(1).Header("Cookie"), "c");
    EXPECT_THAT(other.Requests().at(0).head,
                AllOf(Not(HasSubstr("Authorization")), Not(HasSubstr("Cookie")), HasSubstr("X-Kept")));
    EXPECT_EQ(Fetch(first.Url("/see")).redirectUrl, first.Url("/x"));

    options.authorization.kind = AuthorizationKind::kAny;
    Fetch(other.Url());
    EXPECT_FALSE(other.Requests().back().Header("Authorization"));
    Fetch(LocalUrl(first.Port(), "http://user:secret@127.0.0.1"));
    EXPECT_FALSE(other.Requests().back().Header("Authorization"));
    ExpectUntraced("secret");
    ExpectUntraced("dXNlcjpzZWNyZXQ");
}

TEST_F(Transfer, KeepsCookiesOutOfTracesInBothDirectionsAndProtocols) {
    // A value may hold a URL, and a server need not put a blank before it.
    const HttpServer http1([](const SeenRequest&) {
        return Reply(200, "ok", "Set-Cookie: id=s3cr1\r\nSet-Cookie:to=https://h/s3cr4\r\n");
    });
    const Nginx nginx({.tls = pki.files,
                       .http2 = true,
                       .directives = "add_header Set-Cookie id=s3cr2; add_header Set-Cookie http://s3cr5;"});
    nginx.Publish("a", "ok");
    options.headers = {{"Cookie", "id=s3cr3; to=https://h/s3cr6"}};
    EXPECT_EQ(Fetch(http1.Url()).body, "ok");
    EXPECT_EQ(http1.Requests().at(0).Header("Cookie"), "id=s3cr3; to=https://h/s3cr6");
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    EXPECT_EQ(Fetch(nginx.Url("/a")).body, "ok");
    EXPECT_TRUE(host.Traces().Contains("[cookie: ???"));
    ExpectUntraced("s3cr");
}

TEST_F(Transfer, Http2LeavesNoHeaderOfARedirectAndNoLoginInTraces) {
    const Nginx nginx(
        {.tls = pki.files,
         .http2 = true,
         .directives = "location /old { add_header X-Old 1; return 302 /new; } location /new { return 200 ok; }"});
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    options.authorization = {AuthorizationKind::kBasic, "user", "secret"};
    const Answer answer = Fetch(nginx.Url("/old"));
    EXPECT_EQ(answer.body, "ok");
    EXPECT_THAT(answer.headers, Not(HasSubstr("x-old")));
    EXPECT_TRUE(host.Traces().Contains("[authorization: ???"));
    ExpectUntraced("dXNlcjpzZWNyZXQ");
}

TEST_F(Transfer, MultiplexesOverOneConnectionToNghttpd) {
    const std::uint16_t port = FreePort();
    pki.folder.Write("www/a", "content");
    Process server({"nghttpd", "-v", "-d", pki.folder / "www", "-a", "127.0.0.1", std::to_string(port), pki.files.key,
                    pki.files.chain});
    server.WaitUntilListening(port);
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    const std::string url = LocalUrl(port, "https://127.0.0.1") + "a";
    EXPECT_EQ(Fetch(url).body, "content");
    std::vector<vek::objptr_t<Call>> calls(20);
    std::ranges::generate(calls, [&] { return Start(url); });
    for (const auto& call : calls)
        EXPECT_EQ(call->Wait().body, "content");
    EXPECT_EQ(host.Traces().Count("Ssl Handshake is done"), 1u);
}

TEST_F(Transfer, RequestsThatStartTogetherShareTheFirstHttp2Connection) {
    const Nginx nginx({.tls = pki.files, .http2 = true, .directives = "location / { return 200 ok; }"});
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    std::vector<vek::objptr_t<Call>> calls(16);
    std::ranges::generate(calls, [&] { return Start(nginx.Url("/")); });
    for (const auto& call : calls)
        EXPECT_EQ(call->Wait().body, "ok");
    EXPECT_EQ(host.Traces().Count("Ssl Handshake is done"), 1u);
}

// libcurl fails a stream that a GOAWAY has refused, when the connection has no other stream, as a framing error.
TEST_F(Transfer, ARequestThatConnectionsGoingAwayRefusedGoesOnANewOne) {
    const HttpServer::Script refusesThrice = [](HttpConnection& connection) {
        h2::Greet(connection);
        const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS);
        connection.Send(connection.Index() < 3 ? h2::GoAway(0) : h2::Ok(stream, "taken"));
        connection.WaitForClose();
    };
    const HttpServer server(refusesThrice, h2::ServerOptions(pki.files));
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    const Answer answer = Fetch(server.Url());
    EXPECT_OK(answer.result);
    EXPECT_EQ(answer.body, "taken");
    EXPECT_EQ(server.Connections(), 4u);
}

// libcurl would queue a request that wants HTTP/2 behind the slow answer on a busy HTTP/1.1 connection, because another
// connection to the same host speaks HTTP/2.
TEST_F(Transfer, NeverQueuesARequestBehindAnotherOnAnHttp11Connection) {
    const Nginx nginx({.tls = pki.files, .http2 = true, .directives = "location /slow { limit_rate 1; }"});
    nginx.Publish("small", "small");
    nginx.Publish("slow", std::string(1000, 's'));
    config.httpProtocolVertion = HttpProtocolVersion::kHttp11;
    const auto serial = NewClient();
    EXPECT_EQ(Fetch(nginx.Url("/small")).body, "small");
    const auto slow = Start(nginx.Url("/slow"));
    ASSERT_TRUE(host.Traces().WaitFor("> GET /slow HTTP/1.1"));

    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    for (int request = 0; request < 2; ++request)
        EXPECT_EQ(Fetch(nginx.Url("/small")).body, "small");
    EXPECT_TRUE(host.Traces().Contains("the connection carries another transfer"));
    EXPECT_THAT(nginx.AccessLog(), HasSubstr("GET /small HTTP/2.0 200"));
}

// libcurl counts no time-out for a transfer that waits to learn whether another's connection multiplexes: a second
// request that waited would connect only after the first had timed out.
TEST_F(Transfer, RequestsThatOfferHttp2ConnectEachWithoutWaitingForAnother) {
    const HttpServer silent([](HttpConnection& connection) { connection.Hang(); },
                            {.tls = pki.files, .tlsOnAccept = false});
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    options.connectTimeoutMs = 2 * kPatienceMs;
    const vek::objptr_t<Call> calls[] = {Start(silent.Url()), Start(silent.Url())};
    EXPECT_TRUE(silent.WaitForConnections(2));
    for (const auto& call : calls) {
        EXPECT_RESULT(call->handle->TimedWait(0), vek::kOperationTimeout);
        EXPECT_OK(call->handle->Cancel());
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    }
}

TEST_F(Transfer, AFixedEndpointKeepsItsNamesUntilARedirectLeavesIt) {
    const auto named = pki.root.Issue({.commonName = "site.test", .extensions = {{"subjectAltName", "DNS:site.test"}}});
    const HttpServer other(Echo, {.tls = pki.files});
    const HttpServer site(
        [&](const SeenRequest& request) {
            return Redirect(302, request.target == "/"    ? "/1"
                                 : request.target == "/1" ? "https://site.test/2"
                                                          : other.Url());
        },
        {.tls = named.WriteFiles(pki.folder, "site")});
    config.connectionIdleTimeout = 0;
    PinTo(site.Port());
    EXPECT_EQ(Fetch("https://site.test/").status, 200u);
    ASSERT_EQ(site.Requests().size(), 3u);
    for (const SeenRequest& request : site.Requests()) {
        EXPECT_EQ(request.sni, "site.test");
        EXPECT_EQ(request.Header("Host"), "site.test");
    }
    EXPECT_EQ(other.Requests().at(0).sni, "localhost");
    EXPECT_THAT(*other.Requests().at(0).Header("Host"), StartsWith("localhost:"));
    EXPECT_RESULT(Fetch("https://another.test/").result, kInvalidPeerCertificate);
}

}  // namespace
}  // namespace wirehub::test
