#include <future>
#include <thread>

#include "engine_fixture.h"
#include "http/common/headers.h"
#include "http/common/refused_requests.h"
#include "support/http2_script.h"
#include "support/nghttpd.h"
#include "support/nginx.h"
#include "vek/network/address_text.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBeyondTheWindow = 33 * kMiB;

class Http2 : public EngineTest {
protected:
    using Pending = std::vector<pplx::task<HttpResponsePtr>>;

    Http2() {
        m_config.httpVersion = http_client::HttpProtocolVersion::kHttp2;
        m_host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<HideProtectedData>());
    }

    Nginx StartNginx(std::string directives = {}) const {
        return Nginx({.tls = m_pki.files, .http2 = true, .directives = std::move(directives)});
    }

    /// The first request of the first connection goes to `first`; every other is answered with "next".
    HttpServer Scripted(std::function<void(HttpConnection&)> first) const {
        const HttpServer::Script script = [first](HttpConnection& connection) {
            h2::Greet(connection);
            if (connection.Index() == 0 && h2::Expect(connection, NGHTTP2_HEADERS))
                first(connection);
            while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
                connection.Send(h2::Ok(stream, "next"));
        };
        return HttpServer(script, h2::ServerOptions(m_pki.files));
    }

    /// The client's thread is held until all are queued, so all meet the first one's pending session.
    Pending StartTogether(const std::vector<std::pair<HttpRequestParameters, vek::CancellationToken>>& requests) {
        const auto queued = std::make_shared<std::promise<void>>();
        m_pool->GetScheduler().Post([gate = queued->get_future().share()] { gate.wait(); });
        Pending pending;
        for (const auto& [parameters, token] : requests)
            pending.push_back(Client().Request(parameters, token));
        queued->set_value();
        return pending;
    }

    Pending StartTogether(std::size_t count, std::string_view url) {
        return StartTogether(std::vector(count, std::pair(Get(url), vek::CancellationToken())));
    }

    std::size_t Sessions() const { return m_host.Traces().Count("SetConnection "); }
};

TEST_F(Http2, SendsItsSettingsAndHeadersAndTracesNoLogin) {
    const Nghttpd server(m_pki.files,
                         {"--verbose", "--trailer", "location: /trailer", "--trailer", "set-cookie: id=s3cr4"});
    server.Publish("a", "hello");
    HttpRequestParameters request = Get(server.Url("/a?b"));
    request.headers = {{"X-Twice", "1"},           {"X-Twice", "2"},
                       {"ACCEPT", "text/plain"},   {"Connection", "keep-alive"},
                       {"Authorization", "s3cr1"}, {"Proxy-Authorization", "s3cr2"},
                       {"Cookie", "id=s3cr3"}};
    const Fetched fetched = Fetch(request);
    ASSERT_EQ(fetched.body, "hello");
    EXPECT_FALSE(http::FindHeader(fetched.response->headers, "location"));
    EXPECT_NE(fetched.response->serverEndpoint.port, 0);
    EXPECT_FALSE(m_host.Traces().Contains("s3cr"));
    EXPECT_TRUE(m_host.Traces().Contains("<< Header2: set-cookie: ???"));

    ASSERT_TRUE(server.Server().WaitForOutput("stream_id=1 closed"));
    const std::string seen = server.Server().Output();
    for (const char* text :
         {"MAX_CONCURRENT_STREAMS(0x03):500]", "INITIAL_WINDOW_SIZE(0x04):33554432]", "window_size_increment=33488897",
          ":path: /a?b", "x-twice: 1", "x-twice: 2", "accept: text/plain", "content-length: 0", "s3cr2"})
        EXPECT_THAT(seen, HasSubstr(text));
    EXPECT_THAT(seen, Not(HasSubstr("*/*")));

    request.headers = {{"Content-Length", "many"}};
    EXPECT_RESULT(Fetch(request).result, vek::kInvalidArgument);
    request.headers = {{"Authorization ", "s3cr5"}};
    EXPECT_RESULT(Fetch(request).result, vek::kInvalidArgument);
    EXPECT_FALSE(m_host.Traces().Contains("s3cr5"));
}

TEST_F(Http2, OneConnectionServesRequestsAtOnceAndInARow) {
    const Nghttpd server(m_pki.files, {"--max-concurrent-streams", "100"});
    server.Publish("a", "hello");
    for (const auto& request : StartTogether(300, server.Url("/a")))
        EXPECT_EQ(Finish(request).body, "hello");
    // More than the 1000 resets that the server would put up with.
    for (int turn = 0; turn < 1200; ++turn)
        ASSERT_EQ(Fetch(server.Url("/a")).body, "hello");
    EXPECT_EQ(Sessions(), 1u);
    EXPECT_FALSE(m_host.Traces().Contains("nghttp2_submit_rst_stream"));
}

TEST_F(Http2, LargeBodiesGzipAndRedirectsAreIntact) {
    const Nginx nginx = StartNginx("location /zip { gzip on; gzip_types *; } location /old { return 307 /zip; }");
    const std::string body = Noise(kBeyondTheWindow);
    ASSERT_EQ(Fetch(Upload(HttpMethod::kPut, nginx.Url("/big"), body)).Status(), 201);
    HttpProgressInfo progress;
    HttpRequestParameters download = Get(nginx.Url("/big"));
    download.httpProgressInfo = [&](const HttpProgressInfo& now) { progress = now; };
    EXPECT_TRUE(Fetch(download).body == body);
    EXPECT_EQ(progress.bytesReceived, body.size());
    EXPECT_EQ(progress.bytesToReceive, body.size());

    const std::string text = std::string(2 * kMiB, 'a') + Noise(100'000);
    nginx.Publish("zip", text);
    HttpRequestParameters zipped = Get(nginx.Url("/old"));
    zipped.headers = {{"Accept-Encoding", "gzip"}};
    const Fetched fetched = Fetch(zipped);
    EXPECT_TRUE(fetched.body == text);
    EXPECT_EQ(http::FindHeaderValue(fetched.response->headers, "Content-Encoding"), "gzip");
    EXPECT_EQ(Sessions(), 1u);
}

TEST_F(Http2, AnAnswerInTheMiddleOfAnUploadEndsIt) {
    const Nginx nginx = StartNginx("client_max_body_size 1k;");
    const std::string body(4 * kMiB, 'a');
    HttpRequestParameters upload = Upload(HttpMethod::kPut, nginx.Url("/big"), body);
    std::atomic<std::uint64_t> sent = 0;
    upload.httpProgressInfo = [&](const HttpProgressInfo& now) { sent = now.bytesSent; };
    EXPECT_EQ(Fetch(upload).Status(), 413);
    // What the server will not take is not even read.
    EXPECT_LT(sent, body.size());
}

TEST_F(Http2, ACallersContentLengthMustBeTheBodysOwn) {
    const Nginx nginx = StartNginx();
    const auto put = [&](std::string body, std::string_view length) {
        HttpRequestParameters request = Upload(HttpMethod::kPut, nginx.Url("/b"), std::move(body));
        request.headers = {{"Content-Length", vek::string_t(length)}};
        return Fetch(request);
    };
    for (const char* length : {"2", "9", "4, 4", "x"})
        EXPECT_RESULT(put("data", length).result, vek::kInvalidArgument) << length;
    // Its stream would stay open, waiting for a body that never comes.
    HttpRequestParameters bodiless = Get(nginx.Url("/b"));
    bodiless.headers = {{"Content-Length", "4"}};
    bodiless.requestTimeout = 2000;
    EXPECT_RESULT(Fetch(bodiless).result, vek::kInvalidArgument);

    EXPECT_EQ(put("data", " 4").Status(), 201);
    EXPECT_EQ(Fetch(nginx.Url("/b")).body, "data");
}

TEST_F(Http2, AnUploadThatKeepsMovingOutlastsTheRequestTimeOut) {
    // The server lets a piece through every 400 ms, and takes two seconds in all: a margin of time-out over pause
    // wide enough for a loaded machine and the sanitizers.
    constexpr std::uint32_t kPiece = 64 * 1024;
    constexpr int kGrants = 5;
    const HttpServer server = Scripted([](HttpConnection& connection) {
        for (int grant = 0; grant < kGrants; ++grant) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            connection.Send(h2::WindowUpdate(0, kPiece) + h2::WindowUpdate(1, kPiece));
        }
        connection.Send(h2::Ok(1, "stored"));
    });
    HttpRequestParameters upload = Upload(HttpMethod::kPut, server.Url(), std::string(kGrants * kPiece, 'a'));
    upload.requestTimeout = 1500;
    const Fetched fetched = Fetch(upload);
    EXPECT_OK(fetched.result);
    EXPECT_EQ(fetched.body, "stored");
}

TEST_F(Http2, AnUnreadBodyIsBoundedAndHoldsUpNoOtherStream) {
    const Nginx nginx = StartNginx();
    std::filesystem::resize_file(nginx.Publish("huge", ""), 5ull << 30);
    nginx.Publish("a", Noise(kMiB));
    std::atomic<std::uint64_t> announced = 0;
    HttpRequestParameters request = Get(nginx.Url("/huge"));
    request.httpProgressInfo = [&](const HttpProgressInfo& now) { announced = now.bytesToReceive; };
    const vek::CancellationSource source;
    const auto unread = Client().Request(request, source.GetToken());
    const auto chunks = [&] { return m_host.Traces().Count("for stream [1] flags"); };
    const std::size_t window = 32 * kMiB / 8192;  // In frames of nginx.
    ASSERT_TRUE(Eventually([&] { return chunks() >= window; }));

    // Only the unread stream's window stays shut; the connection's is open for the others.
    EXPECT_EQ(Fetch(nginx.Url("/a")).body.size(), kMiB);
    source.RequestCancel();
    EXPECT_RESULT(Finish(unread).result, vek::kOperationCancelled);
    EXPECT_LT(chunks(), 2 * window);
    EXPECT_EQ(announced, 5ull << 30);
    EXPECT_EQ(Sessions(), 1u);
}

TEST_F(Http2, WhatConcernsOneStreamSparesTheSession) {
    const h2::Fields ok = {{":status", "200"}};
    const h2::Fields pushed = {{":method", "GET"}, {":scheme", "https"}, {":path", "/p"}, {":authority", "localhost"}};
    // One field that enters the table, and then a byte for each repetition of it.
    const std::string bomb = "\x88\x40\x01x\x7e" + std::string(126, 'v') + std::string(10'000, '\xbe');
    const struct {
        const char* name;
        std::string frames;
        vek::result_t result;
        const char* body = "";
    } cases[] = {
        {"interim head", h2::Headers(1, {{":status", "103"}, {"content-encoding", "gzip"}}) + h2::Ok(1, "a"), vek::kOk,
         "a"},
        {"push", h2::PushPromise(1, 2, pushed) + h2::Ok(2, "pushed") + h2::Ok(1, "a"), vek::kOk, "a"},
        {"redirect with its body", h2::Headers(1, {{":status", "302"}, {"location", "/b"}}) + h2::Data(1, "moved"),
         vek::kOk, "next"},
        {"invalid value", h2::Headers(1, {{":status", "200"}, {"x", "a\nb"}}) + h2::Data(1, "a"),
         vek::kInvalidArgument},
        {"upper-case name", h2::Headers(1, {{":status", "200"}, {"X", "a"}}) + h2::Data(1, "a"), vek::kUnexpected},
        {"short body", h2::Headers(1, {{":status", "200"}, {"content-length", "2"}}) + h2::Data(1, "a"),
         vek::kUnexpected},
        {"reset in the body", h2::Headers(1, ok) + h2::Data(1, "a", false) + h2::Reset(1, NGHTTP2_NO_ERROR),
         vek::kUnexpected},
        {"huge head", h2::Frame(NGHTTP2_HEADERS, NGHTTP2_FLAG_END_HEADERS, 1, bomb), vek::kUnexpected},
        {"stalled body", h2::Headers(1, ok), vek::kOperationTimeout},
        {"stalled redirect", h2::Headers(1, {{":status", "302"}, {"location", "/b"}}), vek::kOperationTimeout},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const HttpServer server = Scripted([&](HttpConnection& connection) { connection.Send(item.frames); });
        HttpRequestParameters request = Get(server.Url());
        if (std::string_view(item.name).starts_with("stalled"))
            request.requestTimeout = 1000;
        const Fetched fetched = Fetch(request);
        EXPECT_RESULT(fetched.result, item.result);
        EXPECT_EQ(fetched.body, item.body);
        EXPECT_EQ(Fetch(server.Url()).body, "next");
        EXPECT_EQ(server.Connections(), 1u);
    }
}

TEST_F(Http2, TheEndOfASessionFailsItsStreamsAndTheNextRequestReconnects) {
    const auto statistics = vek::MakeObject<Statistics>();
    m_host.Locator()->Register<IHttpQualityStatSender>(statistics);
    m_config.flags |= http_client_flags::kReportHttpsErrors;
    const struct {
        std::string frames;
        vek::result_t result;
        UnderlyingLibrary library;
    } cases[] = {
        // Stream 3 may still finish after a GOAWAY that covers it, whatever its error: the connection's end cuts it.
        {h2::GoAway(3, NGHTTP2_INTERNAL_ERROR), kUnexpectedNetworkError, UnderlyingLibrary::kAsio},
        {h2::Frame(NGHTTP2_PING, 0, 1, "12345678"), vek::kUnexpected, UnderlyingLibrary::kNghttp2},
        {"", kUnexpectedNetworkError, UnderlyingLibrary::kAsio},
        // The server has promised to finish stream 3, and leaves instead.
        {h2::GoAway(3), kUnexpectedNetworkError, UnderlyingLibrary::kAsio},
    };
    for (const auto& item : cases) {
        const HttpServer::Script script = [&](HttpConnection& connection) {
            h2::Greet(connection);
            h2::Expect(connection, NGHTTP2_HEADERS);
            if (connection.Index() == 0)
                h2::Expect(connection, NGHTTP2_HEADERS);
            connection.Send(h2::Ok(1, "whole") + item.frames);
            // Closing with unread input would reset the connection under the answer.
            connection.Send(h2::Frame(NGHTTP2_PING, 0, 0, "12345678"));
            h2::Expect(connection, NGHTTP2_PING);
        };
        const HttpServer server(script, h2::ServerOptions(m_pki.files));
        const Pending both = StartTogether(2, server.Url());
        EXPECT_EQ(Finish(both[0]).body, "whole");
        EXPECT_RESULT(Finish(both[1]).result, item.result);
        // Each failure names the line of the module that found it.
        EXPECT_FALSE(m_host.Traces().Contains("At /usr/include"));
        ASSERT_FALSE(statistics->records.empty());
        EXPECT_EQ(statistics->records.back().underlyingLibraryErrorType, item.library);
        EXPECT_EQ(Fetch(server.Url()).body, "whole");
    }
}

TEST_F(Http2, AStreamThatTheServerHasNotReadIsSentAgain) {
    const HttpServer refusesOnce =
        Scripted([](HttpConnection& connection) { connection.Send(h2::Reset(1, NGHTTP2_REFUSED_STREAM)); });
    EXPECT_EQ(Fetch(refusesOnce.Url()).body, "next");
    EXPECT_EQ(refusesOnce.Connections(), 1u);

    // Stream 3 is beyond the last that the server has read; stream 1, which it has, is finished after the GOAWAY.
    const HttpServer::Script leavesOneUnread = [](HttpConnection& connection) {
        h2::Greet(connection);
        if (connection.Index() == 0) {
            h2::Expect(connection, NGHTTP2_HEADERS);
            h2::Expect(connection, NGHTTP2_HEADERS);
            connection.Send(h2::GoAway(1));
            connection.Send(h2::Ok(1, "finished"));
            connection.WaitForClose();
        }
        while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
            connection.Send(h2::Ok(stream, "again"));
    };
    const HttpServer goesAway(leavesOneUnread, h2::ServerOptions(m_pki.files));
    const Pending both = StartTogether(2, goesAway.Url());
    EXPECT_EQ(Finish(both[0]).body, "finished");
    EXPECT_EQ(Finish(both[1]).body, "again");
    // The next request takes the new connection, not the one that is going away.
    EXPECT_EQ(Fetch(goesAway.Url()).body, "again");
    EXPECT_EQ(goesAway.Connections(), 2u);

    std::atomic<int> refusals = 0;
    const HttpServer::Script refusesAll = [&](HttpConnection& connection) {
        h2::Greet(connection);
        while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS)) {
            ++refusals;
            connection.Send(h2::Reset(stream, NGHTTP2_REFUSED_STREAM));
        }
    };
    const HttpServer busy(refusesAll, h2::ServerOptions(m_pki.files));
    EXPECT_RESULT(Fetch(busy.Url()).result, vek::kUnexpected);
    EXPECT_EQ(refusals, http::refused_requests::kMostAttempts + 1);
}

// A server that ends each connection after one request refuses the others as it goes away: that costs them no attempt
// while it serves one on each connection, but a server that serves none uses them up.
TEST_F(Http2, AServerThatGoesAwayAfterEachRequestServesThemAllOneAConnection) {
    for (const bool serves : {true, false}) {
        SCOPED_TRACE(serves);
        const HttpServer::Script oneAConnection = [serves](HttpConnection& connection) {
            h2::Greet(connection);
            const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS);
            connection.Send(serves ? h2::GoAway(stream) + h2::Ok(stream, "served") : h2::GoAway(0));
            connection.WaitForClose();
        };
        const HttpServer server(oneAConnection, h2::ServerOptions(m_pki.files));
        const Pending requests = StartTogether(serves ? 6 : 1, server.Url());
        for (const auto& request : requests) {
            const Fetched fetched = Finish(request);
            if (serves)
                EXPECT_EQ(fetched.body, "served");
            else
                EXPECT_RESULT(fetched.result, vek::kUnexpected);
        }
        EXPECT_EQ(server.Connections(), serves ? 6u : http::refused_requests::kMostAttempts + 1);
    }
}

// A head that waits for a free stream when the GOAWAY comes has never reached the server, and goes elsewhere: whether
// the stream it waits for ends first, or the server makes room and the library then refuses to send the head.
TEST_F(Http2, AHeadStillQueuedAtAGracefulGoAwayIsSentAgain) {
    constexpr std::string_view kSettingsReceived = "OnFrameReceived 4 (SETTINGS) flags 0 ";
    const auto mostStreams = [](char count) {
        return h2::Frame(NGHTTP2_SETTINGS, 0, 0, std::string("\0\3\0\0\0", 5) + count);
    };
    for (const bool makesRoom : {false, true}) {
        SCOPED_TRACE(makesRoom);
        std::promise<void> queued;
        const std::shared_future<void> headQueued = queued.get_future().share();
        const HttpServer::Script oneStreamAtATime = [&](HttpConnection& connection) {
            connection.ReadBytes(NGHTTP2_CLIENT_MAGIC_LEN);
            if (connection.Index() == 0) {
                connection.Send(mostStreams(1));
                h2::Expect(connection, NGHTTP2_HEADERS);
                h2::Expect(connection, NGHTTP2_SETTINGS);  // The acknowledgement.
                headQueued.wait();
                connection.Send(h2::GoAway(1));
                if (makesRoom) {
                    connection.Send(mostStreams(2));
                    h2::Expect(connection, NGHTTP2_SETTINGS);
                }
                connection.Send(h2::Ok(1, "finished"));
                connection.WaitForClose();
            }
            connection.Send(h2::Frame(NGHTTP2_SETTINGS, 0, 0, {}));
            while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
                connection.Send(h2::Ok(stream, "again"));
        };
        const HttpServer limited(oneStreamAtATime, h2::ServerOptions(m_pki.files));
        const TraceLog& traces = m_host.Traces();
        const std::size_t settings = traces.Count(kSettingsReceived),
                          thirdStreams = traces.Count("New http2 stream [3]");
        const auto first = Client().Request(Get(limited.Url()));
        EXPECT_TRUE(traces.WaitFor(kSettingsReceived, settings + 1));
        const auto second = Client().Request(Get(limited.Url()));
        EXPECT_TRUE(traces.WaitFor("New http2 stream [3]", thirdStreams + 1));
        queued.set_value();
        EXPECT_EQ(Finish(first).body, "finished");
        EXPECT_EQ(Finish(second).body, "again");
        EXPECT_EQ(limited.Connections(), 2u);
        EXPECT_EQ(m_host.Traces().Contains("OnFrameNotSend 1 HEADERS for stream [3]"), makesRoom);
    }
}

TEST_F(Http2, WaitingRequestsShareTheFateOfTheConnectionButNotOfItsRequest) {
    const HttpServer http1(AlwaysOk, Tls());
    for (const auto& request : StartTogether(5, http1.Url()))
        EXPECT_EQ(Finish(request).body, "ok");
    EXPECT_EQ(m_host.Traces().Count("Got new pending http2 session"), 4u);

    for (const auto& request : StartTogether(3, "https://127.0.0.1:" + std::to_string(FreePort())))
        EXPECT_RESULT(Finish(request).result, kCouldntConnect);

    HttpServerOptions options = h2::ServerOptions(m_pki.files);
    options.tlsOnAccept = false;
    const HttpServer::Script stallsOnce = [](HttpConnection& connection) {
        if (connection.Index() == 0)
            return connection.Hang();
        connection.StartTls();
        h2::Greet(connection);
        connection.Send(h2::Ok(h2::Expect(connection, NGHTTP2_HEADERS), "ok"));
        connection.WaitForClose();
    };
    const HttpServer server(stallsOnce, options);
    const HttpRequestParameters patient = Get("https://localhost:" + std::to_string(server.Port()));
    HttpRequestParameters hasty = patient;
    hasty.connectTimeout = 50;
    const vek::CancellationSource connector, waiter;
    const Pending pending =
        StartTogether({{patient, connector.GetToken()}, {patient, waiter.GetToken()}, {hasty, {}}, {patient, {}}});
    EXPECT_RESULT(Finish(pending[2]).result, vek::kOperationTimeout);
    waiter.RequestCancel();
    EXPECT_RESULT(Finish(pending[1]).result, vek::kOperationCancelled);
    ASSERT_TRUE(server.WaitForConnections(1));
    connector.RequestCancel();
    EXPECT_RESULT(Finish(pending[0]).result, vek::kOperationCancelled);
    EXPECT_EQ(Finish(pending[3]).body, "ok");
}

TEST_F(Http2, ASessionServesOnlyTheNameItWasVerifiedForAndGoesStale) {
    const Nginx nginx = StartNginx("return 200 $host;");
    const auto fetch = [&](const char* url) {
        HttpRequestParameters request = Get(url);
        request.m_endpoint = {.address = *vek::network::ParseIpAddress("127.0.0.1"), .port = nginx.Port()};
        return Fetch(request);
    };
    EXPECT_EQ(fetch("https://localhost/").body, "localhost");
    EXPECT_TRUE(vek::Failed(fetch("https://other.test/").result));
    EXPECT_EQ(fetch("https://localhost/").body, "localhost");
    EXPECT_EQ(Sessions(), 1u);

    m_client = nullptr;
    m_config.connectionPoolSettings.m_connectionStaleTimeout = 0;
    EXPECT_EQ(fetch("https://localhost/").body + fetch("https://localhost/").body, "localhostlocalhost");
    EXPECT_EQ(Sessions(), 3u);
}

TEST_F(Http2, ReleasingTheClientUnderLoadEndsEveryRequestAndRouter) {
    const Nginx nginx = StartNginx();
    nginx.Publish("a", Noise(400'000));
    for (std::size_t round = 0; round < 6; ++round) {
        Pending pending;
        for (int index = 0; index < 150; ++index) {
            HttpRequestParameters request =
                index % 3 == 2 ? Upload(HttpMethod::kPut, nginx.Url("/b"), Noise(70'000)) : Get(nginx.Url("/a"));
            request.requestTimeout = 1'000'000;
            pending.push_back(Client().Request(request));
        }
        if (round >= 2)
            pending[round * round].wait();
        if (round % 2 == 0)
            m_client = nullptr;
        else
            m_pool->GetScheduler().Post([last = std::move(m_client)] {});
        for (const auto& request : pending)
            EXPECT_THAT(Finish(request).result, testing::AnyOf(vek::kOk, vek::kOperationCancelled));
    }
    EXPECT_TRUE(m_host.Traces().WaitFor("~Http2Router }", m_host.Traces().Count("Http2Router for ")));
}

}  // namespace
}  // namespace wirehub::test
