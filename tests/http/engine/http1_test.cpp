#include <deque>
#include <filesystem>

#include "engine_fixture.h"
#include "http/common/headers.h"
#include "http/engine/http1/receive_buffer.h"
#include "support/compress.h"
#include "support/nginx.h"
#include "tasks/streams/container_buffer.h"
#include "tasks/streams/producer_consumer_buffer.h"

namespace wirehub::test {
namespace {

using testing::StartsWith;

std::string Encoded(const std::string& coding, const std::string& body) {
    return Reply(200, body, "Content-Encoding: " + coding + "\r\n");
}

class Http1 : public EngineTest {
protected:
    /// From a server that sends `answer` in pieces and closes.
    Fetched FetchAnswer(const std::string& answer, std::size_t pieceSize = SIZE_MAX, HttpServerOptions options = {}) {
        const HttpServer server(
            [&](HttpConnection& connection) {
                connection.ReadRequest();
                connection.SendInPieces(answer, pieceSize);
            },
            options);
        HttpRequestParameters request = Get(server.Url());
        request.keepAlive = false;
        return Fetch(request);
    }
};

// An exchange gives its first block back when it outgrows it or ends; the spares keep one size, no more blocks than are
// lent or a few, and a bounded number of bytes. Under AddressSanitizer they keep nothing.
TEST(SpareBlocks, FollowTheBlocksLentWithinABound) {
    using http::engine::ReceiveBuffer;
    using http::engine::SpareBlocks;
    const auto kept = [](std::size_t bytes) { return SpareBlocks::kKeeps ? bytes : 0; };
    constexpr std::size_t kChunk = 16384;
    constexpr std::size_t kFewBytes = 2 * 1024 * 1024;
    constexpr std::size_t kMostBytes = 16 * 1024 * 1024;
    SpareBlocks spares;
    // What is kept while `ending` of `count` exchanges have ended, and once they all have.
    const auto exchanges = [&](std::size_t count, std::size_t ending, std::size_t chunk, std::size_t pieces) {
        std::deque<ReceiveBuffer> buffers;
        for (std::size_t exchange = 0; exchange < count; ++exchange) {
            ReceiveBuffer& buffer = buffers.emplace_back(spares);
            for (std::size_t piece = 0; piece < pieces; ++piece)
                buffer.Commit(buffer.Prepare(chunk).size());
        }
        for (std::size_t ended = 0; ended < ending; ++ended)
            buffers.pop_front();
        const std::size_t whileLent = spares.KeptBytes();
        buffers.clear();
        return std::pair{whileLent, spares.KeptBytes()};
    };
    using Kept = std::pair<std::size_t, std::size_t>;
    EXPECT_EQ(exchanges(1, 1, kChunk, 1), Kept(kept(kChunk), kept(kChunk)));
    EXPECT_EQ(exchanges(2, 0, kChunk, 1), Kept(0, kept(2 * kChunk)));
    EXPECT_EQ(exchanges(1, 0, kChunk, 3), Kept(kept(2 * kChunk), kept(2 * kChunk)));
    EXPECT_EQ(exchanges(1000, 500, kChunk, 1), Kept(kept(500 * kChunk), kept(kFewBytes)));
    EXPECT_EQ(exchanges(3000, 1500, kChunk, 1), Kept(kept(kMostBytes), kept(kFewBytes)));
    EXPECT_EQ(exchanges(1, 1, kChunk / 2, 1), Kept(kept(kChunk / 2), kept(kChunk / 2)));
    EXPECT_EQ(exchanges(20, 10, 1024 * 1024, 1), Kept(kept(10 * 1024 * 1024), kept(kFewBytes)));
}

TEST_F(Http1, BodiesArriveIntactHoweverTheyAreFramedAndCut) {
    const std::string body = "hello, \xff world";
    const std::string answers[] = {
        Reply(200, body),
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7;x=y\r\nhello, \r\n7\r\n\xff world\r\n0\r\nA: b\r\n\r\n",
        "HTTP/1.0 200 OK\r\n\r\n" + body,
        "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: a\r\n\r\n" + Reply(200, body),
        Encoded("GZIP", Compress(body, kGzip)),
        Encoded("deflate", Compress(body, kZlib)),
        Encoded("gzip", Compress(body, kGzip) + "trailing bytes"),
        Encoded("br", body),
    };
    for (const std::string& answer : answers) {
        for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{19}, SIZE_MAX}) {
            const Fetched fetched = FetchAnswer(answer, pieceSize, pieceSize == 19 ? Tls() : HttpServerOptions());
            EXPECT_OK(fetched.result) << answer << pieceSize;
            EXPECT_EQ(fetched.Status(), 200);
            EXPECT_EQ(fetched.body, body) << answer << pieceSize;
        }
    }
}

TEST_F(Http1, ACloseDelimitedBodyOverTlsNeedsItsCloseNotify) {
    const HttpServer server(
        [](HttpConnection& connection) {
            connection.ReadRequest();
            connection.Send("HTTP/1.1 200 OK\r\n\r\ncut short by an attacker");
            connection.SkipCloseNotify();
        },
        Tls());
    EXPECT_RESULT(Fetch(server.Url()).result, kUnexpectedNetworkError);
}

TEST_F(Http1, AReaderThatIsBehindHoldsEvenAnInflatingBodyBack) {
    const std::string body(8 << 20, 'z');
    const std::string packed = Compress(body, kGzip);
    const HttpServer server([&](const SeenRequest&) { return Encoded("gzip", packed); });
    HttpProgressInfo progress;
    HttpRequestParameters request = Get(server.Url());
    request.httpProgressInfo = [&](const HttpProgressInfo& info) { progress = info; };

    const auto pending = Client().Request(request);
    const streams::streambuf buffer = pending.get()->body.streambuf();
    constexpr std::size_t kCapacity = streams::producer_consumer_buffer::kCapacity;
    ASSERT_TRUE(Eventually([&] { return buffer->in_avail() >= kCapacity; }));
    EXPECT_LT(pplx::create_task([&] { return buffer->in_avail(); }, Tasks()).get(), 2 * kCapacity);
    EXPECT_TRUE(Finish(pending).body == body);
    EXPECT_EQ(progress, (HttpProgressInfo{0, 0, packed.size(), packed.size()}));

    request.useContentDecoders = content_decoders::kDeflate;
    EXPECT_TRUE(Fetch(request).body == packed);
}

TEST_F(Http1, TheHeadHasDefaultsThatTheCallerReplacesAndNoSecretIsTraced) {
    const HttpServer server([](const SeenRequest&) { return Reply(200, "ok", "Set-Cookie: id=hunter2; Path=/\r\n"); });
    HttpRequestParameters request =
        Upload(HttpMethod::kPost, "http://me:hunter2@127.0.0.1:" + std::to_string(server.Port()) + "/a?b#c", "data");
    request.headers = {{"X-Twice", "1"},
                       {"accept", "text/plain"},
                       {"x-twice", "2"},
                       {"authorization", "Bearer hunter2"},
                       {"cookie", "id=hunter2"}};
    ASSERT_OK(Fetch(request).result);

    const SeenRequest seen = server.Requests().at(0);
    EXPECT_THAT(seen.head, StartsWith("POST /a?b HTTP/1.1\r\nHost: 127.0.0.1:"));
    EXPECT_EQ(seen.Header("Accept"), "text/plain");
    EXPECT_EQ(seen.Header("X-Twice"), "2");
    EXPECT_THAT(*seen.Header("User-Agent"), StartsWith("QvHttpClientPpl/"));
    EXPECT_EQ(seen.body, "data");
    m_client.reset();
    EXPECT_FALSE(m_host.Traces().Contains("hunter2"));
}

TEST_F(Http1, ARequestThatCannotBeSentReachesNoServer) {
    const HttpServer server(AlwaysOk);
    HttpRequestParameters split = Get(server.Url());
    // A name that is no token would be read by the server under another name, or end the head.
    for (const char* name : {"Authorization ", "", "A:B", "X\tY", "X\x01"}) {
        split.headers = {{name, "b"}};
        EXPECT_RESULT(Fetch(split).result, vek::kInvalidArgument) << name;
    }
    split.headers = {{"X", "a\r\nEvil: b"}};
    EXPECT_RESULT(Fetch(split).result, vek::kInvalidArgument);
    EXPECT_RESULT(Fetch(server.Url("/a\nb")).result, vek::kInvalidArgument);
    EXPECT_RESULT(Fetch(server.Url("/a:[b]")).result, vek::kInvalidArgument);
    EXPECT_EQ(server.Connections(), 0u);
}

TEST_F(Http1, ACallersFramingMustBeTheBodysOwn) {
    const HttpServer server([](const SeenRequest& request) { return Reply(200, request.body); });
    const auto post = [&](HttpMethod method, std::string body, HttpHeaders headers) {
        HttpRequestParameters request = Upload(method, server.Url(), std::move(body));
        request.headers = std::move(headers);
        return Fetch(request);
    };
    const std::pair<HttpHeaders, std::string> refused[] = {
        {{{"Content-Length", "2"}}, "data"},
        {{{"content-length", "9"}}, "data"},
        {{{"Content-Length", "4, 4"}}, "data"},
        {{{"Transfer-Encoding", "chunked"}}, "data"},
    };
    for (const auto& [headers, body] : refused)
        EXPECT_RESULT(post(HttpMethod::kPost, body, headers).result, vek::kInvalidArgument) << headers[0].value;
    HttpRequestParameters bodiless = Get(server.Url());
    bodiless.headers = {{"Content-Length", "4"}};
    EXPECT_RESULT(Fetch(bodiless).result, vek::kInvalidArgument);
    EXPECT_TRUE(server.Requests().empty());

    EXPECT_EQ(post(HttpMethod::kGet, "data", {{"Content-Length", " 4"}}).body, "data");
    EXPECT_EQ(post(HttpMethod::kPut, "data", {{"Content-Length", "0"}}).body, "");
}

/// Claims `claimed` bytes, has `actual`, and gives at most 1000 at a time.
class TricklingBody final : public streams::basic_streambuf {
public:
    TricklingBody(tasks::TaskScheduler scheduler, std::uint64_t claimed, std::uint64_t actual)
        : basic_streambuf(streams::in, std::move(scheduler)), m_claimed(claimed), m_left(actual) {}

    std::uint64_t size() const override { return m_claimed; }
    std::uint64_t in_avail() const override { return m_left; }
    std::int64_t getpos(streams::openmode) const override { return streams::invalid_position; }

private:
    std::size_t _putn(const std::uint8_t*, std::size_t) override { return 0; }

    std::optional<std::size_t> _getn(std::uint8_t* data, std::size_t count, consume) override {
        count = std::min<std::uint64_t>({count, m_left, 1000});
        std::memset(data, 'b', count);
        m_left -= count;
        return count;
    }

    const std::uint64_t m_claimed;
    std::uint64_t m_left;
};

TEST_F(Http1, AnUploadGoesByTheBytesReadAndHasA64BitLength) {
    const HttpServer server(AlwaysOk);
    const auto put = [&](std::uint64_t claimed, std::uint64_t actual) {
        HttpRequestParameters request = Upload(HttpMethod::kPut, server.Url(), "");
        request.body = streams::basic_istream(std::make_shared<TricklingBody>(Tasks(), claimed, actual));
        request.keepAlive = false;
        return Fetch(request).result;
    };
    EXPECT_OK(put(2500, 2500));
    EXPECT_RESULT(put(1ull << 32, 10), vek::kMediaError);
    ASSERT_TRUE(server.WaitForRequests(2));
    EXPECT_EQ(server.Requests()[0].body.size(), 2500u);
    EXPECT_EQ(server.Requests()[1].Header("Content-Length"), "4294967296");
    EXPECT_EQ(server.Requests()[1].body.size(), 10u);
}

TEST_F(Http1, AnAnnouncedBodyIsSentOnceOrItsConnectionIsClosed) {
    std::string afterwards[2];
    const HttpServer server([&](HttpConnection& connection) {
        if (connection.ReadHead()->target == "/refuse") {
            connection.Send(Reply(417));
        } else {
            connection.Send("HTTP/1.1 102 \r\n\r\nHTTP/1.1 100 \r\n\r\nHTTP/1.1 100 \r\n\r\n");
            connection.Send(Reply(200, connection.ReadBytes(4), "Connection: CLOSE\r\n"));
        }
        afterwards[connection.Index()] = connection.WaitForClose();
    });
    const auto post = [&](const char* target) {
        HttpRequestParameters request = Upload(HttpMethod::kPost, server.Url(target), "data");
        request.headers = {{"Expect", "100-continue"}};
        return Fetch(request);
    };
    EXPECT_EQ(post("/refuse").Status(), 417);
    EXPECT_EQ(post("/accept").body, "data");
    ASSERT_TRUE(server.WaitForEndedConnections(2));
    EXPECT_THAT(afterwards, testing::Each(""));
}

TEST_F(Http1, ABodyThatWaitsForA100ContinueIsSentWhenNoneComes) {
    // Over TLS the body is written while the head is being read.
    const std::string body = Noise(1 << 20);
    for (const bool tls : {false, true}) {
        const HttpServer server(
            [&](HttpConnection& connection) {
                connection.ReadHead();
                connection.Send(Reply(200, std::to_string(connection.ReadBytes(body.size()) == body)));
            },
            tls ? Tls() : HttpServerOptions());
        HttpRequestParameters request = Upload(HttpMethod::kPost, server.Url(), body);
        request.headers = {{"Expect", "100-continue"}};
        request.requestTimeout = 5000;
        const Fetched fetched = Fetch(request);
        EXPECT_OK(fetched.result);
        EXPECT_EQ(fetched.body, "1");
    }
    EXPECT_EQ(m_host.Traces().Count("No answer to the Expect 100-continue"), 2u);
}

TEST_F(Http1, AServerThatAnswersAnUploadEarlyAndClosesIsHeard) {
    m_host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<HideProtectedData>());
    // Far more than the socket buffers hold, and too little to ask for a 100 Continue.
    const std::string body(9 << 20, 'b');
    struct Case {
        const char* name;
        bool tls;
        std::string answer;  ///< Sent after the head, before the server closes; none: it only resets.
        int status;
    };
    const Case cases[] = {
        {"answer", false, Reply(413, "too large", "Connection: close\r\n"), 413},
        {"over TLS", true, Reply(413, "too large", "Connection: close\r\n"), 413},
        {"after a 100", false, "HTTP/1.1 100 Continue\r\n\r\n" + Reply(403, "too large"), 403},
        {"no answer", false, "", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const HttpServer server(
            [&](HttpConnection& connection) {
                connection.ReadHead();
                if (!test.answer.empty())
                    connection.Send(test.answer);
                connection.Reset();
            },
            test.tls ? Tls() : HttpServerOptions());
        const Fetched fetched = Fetch(Upload(HttpMethod::kPost, server.Url(), body));
        EXPECT_EQ(fetched.Status(), test.status);
        if (test.status == 0) {
            EXPECT_RESULT(fetched.result, kUnexpectedNetworkError);
        } else {
            EXPECT_OK(fetched.result);
            EXPECT_EQ(fetched.body, "too large");
        }
    }
    EXPECT_EQ(m_host.Traces().Count("connection is dropped (keepalive == false)"), 4u);

    // nginx stops discarding the body of a refused request at once, and then resets the connection.
    const Nginx nginx({.directives = "lingering_time 0; location /full { client_max_body_size 1k; }"
                                     "location /deny { return 403 denied; }"});
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPost, nginx.Url("/full"), body)).Status(), 413);
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPut, nginx.Url("/deny"), body)).body, "denied");
    const Fetched large = Fetch(Upload(HttpMethod::kPost, nginx.Url("/deny"), std::string((11 << 20), 'b')));
    EXPECT_EQ(large.Status(), 403);
    EXPECT_TRUE(m_host.Traces().Contains("(after 100-continue)"));
}

TEST_F(Http1, EveryMethodWorksAgainstNginxOnOneConnection) {
    m_host.Locator()->Register<vek::ITracerCategoryFilter>(vek::MakeObject<HideProtectedData>());
    const Nginx nginx({.tls = m_pki.files, .directives = "gzip on; gzip_types *; location /post { return 202; }"});
    const std::string content = Noise((10 << 20) + 1);
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPut, nginx.Url("/file"), content)).Status(), 201);
    EXPECT_TRUE(m_host.Traces().Contains("(after 100-continue)"));
    EXPECT_TRUE(Fetch(nginx.Url("/file")).body == content);

    HttpRequestParameters request = Get(nginx.Url("/file"));
    request.headers = {{"Accept-Encoding", "gzip"}};
    const Fetched packed = Fetch(request);
    EXPECT_EQ(http::FindHeaderValue(packed.response->headers, "transfer-encoding"), "chunked");
    EXPECT_TRUE(packed.body == content);

    request.method = HttpMethod::kHead;
    EXPECT_EQ(Fetch(request).Status(), 200);
    request.method = HttpMethod::kDelete;
    EXPECT_EQ(Fetch(request).Status(), 204);
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPost, nginx.Url("/post"), "data")).Status(), 202);
    EXPECT_FALSE(m_host.Traces().Contains("> 4 64617461"));
    EXPECT_EQ(m_host.Traces().Count("creating new connection host 'localhost' endpoint 127.0.0.1"), 1u);
}

TEST_F(Http1, RequestsStartNoThreadButTheSystemResolvers) {
    const Nginx nginx({.tls = m_pki.files, .directives = "gzip on; gzip_types *;"});
    const auto threads = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); };
    const auto before = threads();
    m_config.dnsResolverSelector = DnsResolverSelector::kUseOnlySystemDnsResolver;
    HttpRequestParameters request = Get(nginx.Url("/missing"));
    request.headers = {{"Accept-Encoding", "gzip"}};
    EXPECT_EQ(Fetch(request).Status(), 404);
    // The socket library looks names up on a thread of its own.
    const auto settled = threads();
    EXPECT_LE(settled, before + 1);

    std::vector<pplx::task<HttpResponsePtr>> pending;
    for (int count = 0; count < 20; ++count)
        pending.push_back(Client().Request(request));
    pending.push_back(Client().Request(Get("http://localhost:" + std::to_string(FreePort()) + "/")));
    for (const auto& task : pending)
        Finish(task);
    EXPECT_EQ(threads(), settled);
    m_client.reset();
    EXPECT_EQ(threads(), settled);
}

}  // namespace
}  // namespace wirehub::test
