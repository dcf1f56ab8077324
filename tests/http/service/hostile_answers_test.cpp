#include <future>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>

#include "http/common/refused_requests.h"
#include "support/compress.h"
#include "support/http2_script.h"
#include "support/http_client_fixture.h"
#include "vek/sync/event.h"
#include "vek/text/base64.h"

namespace wirehub::test {
namespace {

std::string Encoded(const std::string& coding, const std::string& body) {
    return Reply(200, body, "Content-Encoding: " + coding + "\r\n");
}

/// `body` as one chunk, then the last.
std::string Chunked(const std::string& body) {
    std::ostringstream chunks;
    chunks << std::hex << body.size() << "\r\n" << body << "\r\n0\r\n\r\n";
    return chunks.str();
}

/// An answer that a server sends before it has been asked.
const std::string kPlanted = "HTTP/1.1 203 Planted\r\nContent-Length: 4\r\n\r\nEVIL";

/// What a stack makes of an answer, where the two may name one failure differently.
struct Outcome {
    vek::result_t engine;
    vek::result_t curl;
    std::string body;
};

Outcome Fails(vek::result_t result) {
    return {result, result, {}};
}

Outcome Fails(vek::result_t curl, vek::result_t engine) {
    return {engine, curl, {}};
}

Outcome Gives(std::string body) {
    return {vek::kOk, vek::kOk, std::move(body)};
}

/// Text that packs poorly, so that its gzip member spans many reads.
std::string Scattered(std::size_t size, std::uint32_t seed) {
    std::string text(size, ' ');
    for (char& c : text) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>('a' + (seed >> 16) % 26);
    }
    return text;
}

/// The answers of servers that are broken or hostile, on both stacks, so that a case that one stack holds and the
/// other does not shows up.
class HostileAnswers : public BothStacksTest {
protected:
    explicit HostileAnswers(vek::TraceLevel traceLevel = vek::TraceLevel::kVerbose) : BothStacksTest(traceLevel) {
        options.acceptEncoding = "gzip, deflate";
    }

    void Expect(const Answer& answer, const Outcome& outcome) {
        EXPECT_RESULT(answer.result, OnEngine() ? outcome.engine : outcome.curl);
        // What a failure has written may be in the sink.
        if (vek::Succeeded(answer.result)) {
            EXPECT_EQ(answer.body.size(), outcome.body.size());
            EXPECT_TRUE(answer.body == outcome.body) << answer.body.substr(0, 80);
        }
    }

    /// From a server that reads the request, sends `answer` and closes.
    Answer FetchHttp1(const std::string& answer) {
        const HttpServer server([&](HttpConnection& connection) {
            connection.ReadRequest();
            connection.Send(answer);
        });
        return Fetch(server.Url());
    }

    /// Over HTTP/2, from a server that answers the first request with `pieces` and every later one with "next". Each
    /// piece arrives after the client has read the one before: a ping between them waits for its answer. The server
    /// opens no window beyond the first for an `upload`, which is posted.
    Answer FetchHttp2(const std::vector<std::string>& pieces, std::string_view upload = {}) {
        const HttpServer::Script script = [&](HttpConnection& connection) {
            h2::Greet(connection);
            if (connection.Index() == 0 && h2::Expect(connection, NGHTTP2_HEADERS)) {
                for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
                    if (piece != 0) {
                        connection.Send(h2::Frame(NGHTTP2_PING, 0, 0, "12345678"));
                        h2::Expect(connection, NGHTTP2_PING);
                    }
                    connection.Send(pieces[piece]);
                }
            }
            while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
                connection.Send(h2::Ok(stream, "next"));
        };
        const HttpServer server(script, h2::ServerOptions(pki.files));
        config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
        NewClient();
        const Answer answer = upload.empty() ? Fetch(server.Url()) : Send(HttpMethod::kPost, server.Url(), upload);
        EXPECT_EQ(Fetch(server.Url()).body, "next");
        return answer;
    }
};

TEST_P(HostileAnswers, OverHttp1) {
    const std::string body = "hello, \xff world";
    const std::string packed = Compress(std::string(1000, 'x'), kGzip);
    const std::string first = Scattered(300'000, 1);
    const std::string second = Scattered(360'000, 2);
    const std::string members = Compress(first, kGzip) + Compress(second, kGzip);
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const auto headOfSize = [](std::size_t size) {
        return "HTTP/1.1 204 \r\nX: " + std::string(size - 22, 'a') + "\r\n\r\n";
    };
    const std::pair<std::string, Outcome> cases[] = {
        {"", Fails(kUnexpectedNetworkError)},
        {"HTTP/1.1 200 OK\r\nContent-Le", Fails(kUnexpectedNetworkError)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort", Fails(kUnexpectedNetworkError)},
        {chunked + "5\r\nhello\r\n", Fails(kUnexpectedNetworkError)},
        {chunked + "zz\r\nhello\r\n0\r\n\r\n", Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {chunked + "1;" + std::string(40'000, 'a'), Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"SSH-2.0-server\r\n\r\n", Fails(kUnsupportedProtocol, vek::kUnexpected)},
        {Reply(200, "ab", "Content-Length: 1\r\n"), Fails(vek::kUnexpected)},
        {Reply(200, "hello", "Content-Length: 2\r\n"), Fails(vek::kUnexpected)},
        {Reply(200, "hello", "Content-Length: 5, 2\r\n"), Fails(vek::kUnexpected)},
        {Reply(200, "hello", "Content-Length: 5\r\n"), Gives("hello")},
        // Past libcurl's lengths, within the engine's, which waits for the body.
        {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775808\r\n\r\nhello",
         Fails(vek::kUnexpected, kUnexpectedNetworkError)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         Fails(vek::kUnexpected)},
        {headOfSize(16536), Gives("")},
        // The engine's limit; libcurl's lies further.
        {headOfSize(16537), {.engine = vek::kUnexpected, .curl = vek::kOk}},
        {Encoded("GZIP", Compress(body, kGzip)), Gives(body)},
        {Encoded("gzip", Compress(body, kGzip) + "trailing bytes"), Gives(body)},
        {Encoded("gzip", packed.substr(0, packed.size() - 4)), Fails(vek::kUnexpected)},
        {Encoded("gzip", members), Gives(first + second)},
        {Encoded("gzip", members + "trailing bytes"), Gives(first + second)},
        {Encoded("gzip", members.substr(0, members.size() - 4)), Fails(vek::kUnexpected)},
        {Encoded("deflate", Compress("raw", kRawDeflate)), Fails(vek::kUnexpected, vek::kExceptionHasNoResultCode)},
        // Framing that RFC 9112 does not allow, and a length beyond what a transfer can count.
        {"HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 0x5\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n 5\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/2 200 OK\r\nContent-Length: 5\r\n\r\nhello", Fails(vek::kUnexpected)},
        {"HTTP/1.1 099 x\r\nContent-Length: 5\r\n\r\nhello", Fails(kUnsupportedProtocol, vek::kUnexpected)},
        {"HTTP/1.1 600 x\r\nContent-Length: 5\r\n\r\nhello", Fails(vek::kUnexpected)},
        // A coding of the message is undone, whatever the request asked, or the answer fails.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + Chunked(Compress(body, kGzip)), Gives(body)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n" + Chunked("hello"), Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: x-unknown\r\n\r\nhello", Fails(vek::kUnexpected)},
        // An empty element counts for nothing; none of the codings takes a parameter, so one with any is not known.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked ,\r\n\r\n" + Chunked("hello"), Gives("hello")},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: , chunked\r\n\r\n" + Chunked("hello"), Gives("hello")},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked;x=1\r\n\r\n" + Chunked("hello"), Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip;q=1, chunked\r\n\r\n" + Chunked(Compress(body, kGzip)),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello"),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \"chunked\"\r\n\r\n" + Chunked("hello"), Fails(vek::kUnexpected)},
        // A field that is malformed fails an answer without a body as well; a coding that nobody knows does not.
        {"HTTP/1.1 204 OK\r\nTransfer-Encoding: chunked;x=1\r\n\r\n", Fails(vek::kUnexpected)},
        {"HTTP/1.1 304 OK\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", Fails(vek::kUnexpected)},
        {"HTTP/1.1 204 OK\r\nTransfer-Encoding: x-unknown\r\n\r\n", Gives("")},
        // Codings are named in any case, between blanks and tabs, and over fields that make one list between them; a
        // coding after chunks fails however the list is split, and an empty one frames nothing.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \tGzip \t,\t Chunked\t\r\n\r\n" + Chunked(Compress(body, kGzip)),
         Gives(body)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
             Chunked(Compress(body, kGzip)),
         Gives(body)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked, chunked\r\n\r\n" + Chunked(Compress(body, kGzip)),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n" + Chunked("hello"),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \r\n\r\nHELLOWORLD", Gives("HELLOWORLD")},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \r\nContent-Length: 5\r\n\r\nHELLOWORLD", Fails(vek::kUnexpected)},
        // A field after the chunks fails, even one that names nothing.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: \r\n\r\n" + Chunked("hello"),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: \r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello"),
         Gives("hello")},
        // libcurl undoes codings in a row, the engine no more than one.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n" +
             Chunked(Compress(Compress(body, kGzip), kGzip)),
         {.engine = vek::kUnexpected, .curl = vek::kOk, .body = body}},
        // An HTTP/1.0 answer is read by the same walk, and so is the head of an interim answer.
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello"), Gives("hello")},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked;x=1\r\n\r\n" + Chunked("hello"), Fails(vek::kUnexpected)},
        {"HTTP/1.1 100 Continue\r\nTransfer-Encoding: chunked;x=1\r\n\r\n" + Reply(200, "hello"),
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 100 Continue\r\nTransfer-Encoding: chunked\r\n\r\n" + Reply(200, "hello"), Gives("hello")},
        // Without chunks last the body runs to the close; a length beside a coding fails, whichever comes first.
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\nHELLOWORLD", Gives("HELLOWORLD")},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 5\r\n\r\nHELLOWORLD",
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: identity\r\n\r\nHELLOWORLD",
         Fails(vek::kUnexpected)},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\n" + Compress(body, kGzip),
         Fails(vek::kUnexpected)},
    };
    for (const auto& [answer, outcome] : cases) {
        SCOPED_TRACE(answer.substr(0, 80));
        Expect(FetchHttp1(answer), outcome);
    }
}

TEST_P(HostileAnswers, OverHttp2) {
    const h2::Fields ok = {{":status", "200"}};
    // Five times what libcurl hands over at once.
    h2::Fields largeHead = {{":status", "200"}};
    for (int field = 0; field < 20; ++field)
        largeHead.emplace_back("x-field-" + std::to_string(field), std::string(4000, 'v'));
    const h2::Fields headOf20Kb(largeHead.begin(), largeHead.begin() + 6);
    h2::Fields largeHeadOfABody = largeHead;
    largeHeadOfABody.emplace_back("content-length", "5");
    const h2::Fields gzipped = {{":status", "200"}, {"content-encoding", "gzip"}};
    const std::string second = Compress("second", kGzip);
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        Outcome outcome;
    } cases[] = {
        {"two gzip members, the second's first byte in the first piece",
         {h2::Headers(1, gzipped) + h2::Data(1, Compress("first ", kGzip) + second.substr(0, 1), false),
          h2::Data(1, second.substr(1))},
         Gives("first second")},
        {"two gzip members, each in a piece of its own",
         {h2::Headers(1, gzipped) + h2::Data(1, Compress("first ", kGzip), false), h2::Data(1, second)},
         Gives("first second")},
        {"a gzip member, then one byte that may begin another",
         {h2::Headers(1, gzipped) + h2::Data(1, Compress("first", kGzip) + "\x1f", false), h2::Data(1, "z")},
         Gives("first")},
        {"body beyond its length",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "0"}}), h2::Data(1, "0123456789")},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"short body",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "2"}}) + h2::Data(1, "a")},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"reset after a whole head",
         {h2::Headers(1, {{":status", "204"}}), h2::Reset(1, NGHTTP2_INTERNAL_ERROR)},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        // libcurl 7.88 takes a reset without an error for the end of the stream, and gives no sign of it; only a
        // length tells that the body is cut.
        {"reset in the body",
         {h2::Headers(1, ok) + h2::Data(1, "a", false), h2::Reset(1, NGHTTP2_NO_ERROR)},
         {.engine = vek::kUnexpected, .curl = vek::kOk, .body = "a"}},
        {"reset in a body of a stated length",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "2"}}) + h2::Data(1, "a", false),
          h2::Reset(1, NGHTTP2_NO_ERROR)},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"large head with its body", {h2::Headers(1, largeHeadOfABody) + h2::Data(1, "hello")}, Gives("hello")},
        // Without a length only the end of the stream ends the body, in the same write as the last of it.
        {"head of 20 KB and a body without a length",
         {h2::Headers(1, headOf20Kb) + h2::Data(1, "hello")},
         Gives("hello")},
        {"large head that ends the stream", {h2::Headers(1, largeHead, true)}, Gives("")},
        // RFC 9113, 6.8: the streams up to the last one may still complete.
        {"GOAWAY with an error over a stream that receives",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "10"}}) + h2::Data(1, "01234", false),
          h2::GoAway(1, NGHTTP2_INTERNAL_ERROR) + h2::Data(1, "56789")},
         Gives("0123456789")},
    };
    // A stack that holds back for good what has arrived fails by this, and not by the test's patience.
    options.requestTimeoutMs = 2000;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Everything of each answer is there at once, or after a ping. A stack that sleeps with some of it unread,
        // until its next look at the connection, takes a second for each piece that it hands over.
        const auto start = std::chrono::steady_clock::now();
        Expect(FetchHttp2(item.pieces), item.outcome);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// A whole answer to a request whose body still waits for a window that the server never opens: the answer counts, and
// the rest of the body stays (RFC 9113, 8.1).
TEST_P(HostileAnswers, OverHttp2BeforeTheWholeRequest) {
    constexpr std::size_t kBeyondTheFirstWindow = 1024 * 1024;
    const std::string answer = h2::Headers(1, {{":status", "200"}, {"content-length", "5"}}) + h2::Data(1, "early");
    // A stack that waits for the upload meanwhile fails by this.
    options.requestTimeoutMs = 5000;
    Expect(FetchHttp2({answer}, std::string(kBeyondTheFirstWindow, 'u')), Gives("early"));
}

/// Answers of tens of MiB, without the account of each frame that the finest traces give, which takes longer than the
/// answer itself under a sanitizer.
class LargeHostileAnswers : public HostileAnswers {
protected:
    LargeHostileAnswers() : HostileAnswers(vek::TraceLevel::kNotice) {}
};

// An answer that fills its window while the body still waits for one is read as it comes, so that it arrives whole,
// and the request's side of the stream ends without an error once it has. The server may open a little of the body's
// window with the answer's frame that fills its own: the body takes it, and waits again.
TEST_P(LargeHostileAnswers, OverHttp2BeyondTheWindowBeforeTheWholeRequest) {
    constexpr std::uint64_t kBeyondTheStreamWindow = 40 * 1024 * 1024;
    constexpr std::size_t kBeyondTheFirstWindow = 1024 * 1024;
    for (const std::uint32_t openedForRequest : {0, 1000}) {
        SCOPED_TRACE(openedForRequest);
        std::optional<std::uint32_t> reset;
        const HttpServer::Script script = [&](HttpConnection& connection) {
            h2::Greet(connection);
            reset = h2::AnswerWithBody(connection,
                                       {{":status", "200"}, {"content-length", std::to_string(kBeyondTheStreamWindow)}},
                                       kBeyondTheStreamWindow, openedForRequest);
        };
        const HttpServer server(script, h2::ServerOptions(pki.files));
        config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
        NewClient();
        // A stack that waits for the upload meanwhile fails by this; 40 MiB take a few seconds under a sanitizer.
        options.requestTimeoutMs = 30000;
        const Answer answer = Send(HttpMethod::kPost, server.Url(), std::string(kBeyondTheFirstWindow, 'u'));
        Expect(answer, Gives(std::string(kBeyondTheStreamWindow, 'x')));
        // libcurl keeps the stream as it is, and cannot be told otherwise.
        if (OnEngine()) {
            ASSERT_TRUE(server.WaitForEndedConnections(1));
            EXPECT_EQ(reset, NGHTTP2_NO_ERROR);
        }
    }
}

// A server that refuses streams for a while has not read them, and they go again (RFC 9113, 8.7) with pauses that
// grow, until it serves them.
TEST_P(HostileAnswers, OverHttp2RefusedStreams) {
    // More than libcurl sends again by itself within a transfer.
    constexpr int kRefusals = 7;
    std::atomic<int> seen = 0;
    const HttpServer::Script refusesAtFirst = [&](HttpConnection& connection) {
        h2::Greet(connection);
        while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
            connection.Send(seen++ < kRefusals ? h2::Reset(stream, NGHTTP2_REFUSED_STREAM) : h2::Ok(stream, "served"));
    };
    const HttpServer server(refusesAtFirst, h2::ServerOptions(pki.files));
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    Expect(Fetch(server.Url()), Gives("served"));
    EXPECT_EQ(seen, kRefusals + 1);
}

// However often a server refuses it, a request ends by its time-out, counted from its start, and does not open a
// connection for each time that it goes again. A new attempt has what is left of the time-out for its connection and
// its answer: the one that starts late, after the pauses of five refusals, and is never answered ends by it too.
TEST_P(HostileAnswers, OverHttp2RefusedStreamsEndByTheTimeOut) {
    const struct {
        const char* name;
        int refusals;
    } cases[] = {
        {"refused for ever", INT_MAX},
        {"refused five times, then never answered", 5},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        std::atomic<int> seen = 0;
        const HttpServer::Script refuses = [&](HttpConnection& connection) {
            h2::Greet(connection);
            while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS)) {
                if (seen++ < item.refusals)
                    connection.Send(h2::Reset(stream, NGHTTP2_REFUSED_STREAM));
            }
        };
        const HttpServer server(refuses, h2::ServerOptions(pki.files));
        config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
        options.requestTimeoutMs = 1000;
        NewClient();
        const auto start = std::chrono::steady_clock::now();
        Expect(Fetch(server.Url()), Fails(vek::kOperationTimeout));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_LE(server.Connections(), http::refused_requests::kMostAttempts + 1);
        if (item.refusals != INT_MAX) {
            EXPECT_EQ(seen, item.refusals + 1);
        }
    }
}

// A server that lowers its limit of streams to none at a connection's first request, refusing it, and raises it again
// once the client has seen that, serves the request on that connection. libcurl 7.88 takes no connection that has
// refused a stream for another, and so the curl stack meets the same refusal on each new one: it ends within the
// time-out, having opened no more connections than it has attempts.
TEST_P(HostileAnswers, OverHttp2AStreamRefusedUnderALoweredLimitWaitsForItToRise) {
    const auto mostStreams = [](std::uint32_t limit) {
        std::string setting{'\0', NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS};
        for (int shift = 24; shift >= 0; shift -= 8)
            setting += static_cast<char>(limit >> shift);
        return h2::Frame(NGHTTP2_SETTINGS, 0, 0, setting);
    };
    const HttpServer::Script lowersAtFirst = [&](HttpConnection& connection) {
        h2::Greet(connection);
        const std::uint32_t first = h2::Expect(connection, NGHTTP2_HEADERS);
        if (first == 0)
            return;
        // The client has read the refusal once it answers the ping that follows it.
        connection.Send(mostStreams(0) + h2::Reset(first, NGHTTP2_REFUSED_STREAM) +
                        h2::Frame(NGHTTP2_PING, 0, 0, std::string(8, '\0')));
        h2::Expect(connection, NGHTTP2_PING);
        connection.Send(mostStreams(100));
        while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
            connection.Send(h2::Ok(stream, "served"));
    };
    const HttpServer server(lowersAtFirst, h2::ServerOptions(pki.files));
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    options.requestTimeoutMs = 2000;
    NewClient();
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = Fetch(server.Url());
    if (OnEngine()) {
        Expect(answer, Gives("served"));
        EXPECT_EQ(server.Connections(), 1);
    } else {
        EXPECT_TRUE(vek::Failed(answer.result));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        EXPECT_LE(server.Connections(), http::refused_requests::kMostAttempts + 1);
    }
}

/// The first exchange of a connection, done by the server. False closes the connection.
using FirstExchange = std::function<bool(HttpConnection&)>;

/// Two requests in a row, of which the first leaves its connection unfit for another: the second goes on a new one,
/// and gets its own answer, over TCP and over TLS.
class UncleanConnections : public HostileAnswers {
protected:
    explicit UncleanConnections(vek::TraceLevel traceLevel = vek::TraceLevel::kVerbose) : HostileAnswers(traceLevel) {}

    /// The first request of the first connection goes to `first`; every other gets "next". `mayReuse` allows the
    /// second request on the first connection, for a stack that has made it clean again.
    Answer FetchTwice(bool overTls, const FirstExchange& first, HttpMethod method = HttpMethod::kGet,
                      std::string_view body = {}, bool mayReuse = false, const std::function<void()>& between = {}) {
        // Loopback has what a send wrote at the other end by the time the send returns, so what the first exchange
        // sends is at the client before its next request goes; else a sound stack would take a planted answer that
        // is still on its way.
        std::promise<void> firstDone;
        const HttpServer server(
            [&](HttpConnection& connection) {
                if (connection.Index() == 0) {
                    const bool keep = first(connection);
                    firstDone.set_value();
                    if (!keep)
                        return;
                }
                while (connection.ReadRequest())
                    connection.Send(Reply(200, "next"));
            },
            overTls ? HttpServerOptions{.tls = pki.files} : HttpServerOptions{});
        const Answer answer =
            body.empty() ? Start(server.Url("/first"), method)->Wait() : Send(method, server.Url("/first"), body);
        if (between)
            between();
        // An exchange that waits for the client's next request goes on without it.
        firstDone.get_future().wait_for(std::chrono::seconds(5));
        const Answer next = Fetch(server.Url("/second"));
        EXPECT_RESULT(next.result, vek::kOk);
        EXPECT_EQ(next.body, "next");
        const std::vector<SeenRequest> requests = server.Requests();
        EXPECT_EQ(requests.back().target, "/second");
        if (!mayReuse) {
            EXPECT_NE(requests.back().connection, 0u) << "over the first connection";
        }
        return answer;
    }
};

/// Sends both in one TCP segment, in two TLS records over TLS.
bool SendInOneSegment(HttpConnection& connection, const std::string& first, const std::string& second) {
    int cork = 1;
    setsockopt(connection.Socket(), IPPROTO_TCP, TCP_CORK, &cork, sizeof(cork));
    const bool sent = connection.Send(first) && connection.Send(second);
    cork = 0;
    setsockopt(connection.Socket(), IPPROTO_TCP, TCP_CORK, &cork, sizeof(cork));
    return sent;
}

TEST_P(UncleanConnections, NeverTakeAPlantedAnswerForTheNext) {
    const std::string ok = Reply(200, "ok");
    const std::string empty = "HTTP/1.1 204 No Content\r\n\r\n";
    const struct {
        const char* name;
        std::function<bool(HttpConnection&)> send;
        std::string body;
    } placements[] = {
        {"in the same write", [&](HttpConnection& connection) { return connection.Send(ok + kPlanted); }, "ok"},
        {"in one segment", [&](HttpConnection& connection) { return SendInOneSegment(connection, ok, kPlanted); },
         "ok"},
        {"in a second write",
         [&](HttpConnection& connection) { return connection.Send(ok) && connection.Send(kPlanted); }, "ok"},
        {"after a 204", [&](HttpConnection& connection) { return SendInOneSegment(connection, empty, kPlanted); }, ""},
    };
    for (const bool overTls : {false, true}) {
        for (const auto& placement : placements) {
            SCOPED_TRACE(std::string(placement.name) + (overTls ? " over TLS" : ""));
            // Each placement arrives in time more often than not; a stack that looks too early now and then fails
            // some of the runs.
            for (int run = 0; run < 5; ++run) {
                const Answer answer = FetchTwice(overTls, [&](HttpConnection& connection) {
                    return connection.ReadRequest() && placement.send(connection);
                });
                EXPECT_EQ(answer.body, placement.body);
            }
        }
    }
}

// A request that offers HTTP/2 without TLS, which the server does not take: the planted answer comes after the first
// answer has been read, and before the next request goes.
TEST_P(UncleanConnections, NeverTakeAPlantedAnswerWhereHttp2WasOfferedAndRefused) {
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    vek::Event read;
    vek::Event planted;
    const Answer answer = FetchTwice(
        false,
        [&](HttpConnection& connection) {
            const bool sent = connection.ReadRequest() && connection.Send(Reply(200, "ok")) &&
                              vek::Succeeded(read.Wait(kPatienceMs)) && connection.Send(kPlanted);
            planted.Set();
            return sent;
        },
        HttpMethod::kGet, {}, false,
        [&] {
            read.Set();
            EXPECT_OK(planted.Wait(kPatienceMs));
        });
    EXPECT_EQ(answer.body, "ok");
}

/// Without the traces that a user seldom asks for, as libcurl keeps its account of what it drops only when asked.
class UntracedUncleanConnections : public UncleanConnections {
protected:
    UntracedUncleanConnections() : UncleanConnections(vek::TraceLevel::kNotice) {}
};

TEST_P(UntracedUncleanConnections, CloseAfterBytesPastTheirAnswerOrFaultyFraming) {
    const struct {
        const char* name;
        std::string answer;
        HttpMethod method;
        std::string body;
    } cases[] = {
        {"204 with a body", "HTTP/1.1 204 No Content\r\n\r\nhello", HttpMethod::kGet, ""},
        {"304 with a body", "HTTP/1.1 304 Not Modified\r\n\r\nhello", HttpMethod::kGet, ""},
        {"204 with chunks", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello"),
         HttpMethod::kGet, ""},
        {"HEAD answered with a body", Reply(200, "hello"), HttpMethod::kHead, ""},
        {"bytes after the chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello") + "xyz",
         HttpMethod::kGet, "hello"},
        {"chunks in HTTP/1.0",
         "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked("hello"),
         HttpMethod::kGet, "hello"},
    };
    for (const bool overTls : {false, true}) {
        for (const auto& item : cases) {
            SCOPED_TRACE(std::string(item.name) + (overTls ? " over TLS" : ""));
            const Answer answer = FetchTwice(
                overTls,
                [&](HttpConnection& connection) { return connection.ReadRequest() && connection.Send(item.answer); },
                item.method);
            EXPECT_RESULT(answer.result, vek::kOk);
            EXPECT_EQ(answer.body, item.body);
        }
    }
}

// The server answers at once, without "100 Continue", and reads on.
TEST_P(UncleanConnections, CloseWhenABodyWasAnnouncedAndNotSent) {
    const std::string body(4'194'304, 'u');
    options.headers = {{"Expect", "100-continue"}};
    // A stack that sends the next request where the body belongs waits for its answer until then.
    options.requestTimeoutMs = 3000;
    const Answer answer = FetchTwice(
        false,
        [&](HttpConnection& connection) {
            if (!connection.ReadHead() || !connection.Send(Reply(200, "done")))
                return false;
            // What comes next belongs to the body, however it looks.
            return connection.ReadBytes(body.size()).size() == body.size();
        },
        HttpMethod::kPut, body, OnEngine());
    EXPECT_EQ(answer.body, "done");
}

// A server that names a login in a Location would have the user's data filed under an account that it chose.
TEST_P(HostileAnswers, ARedirectTakesNoLoginFromItsLocation) {
    const auto login = [](const SeenRequest& request) {
        return Reply(201, request.method + " " + request.body + " " + request.Header("Authorization").value_or("none"));
    };
    const HttpServer other(login);
    std::string location;
    const HttpServer server([&](const SeenRequest& request) {
        return request.target == "/post" ? Redirect(307, location) : login(request);
    });
    const std::string otherAuthority = "127.0.0.1:" + std::to_string(other.Port());
    const std::string ownAuthority = "127.0.0.1:" + std::to_string(server.Port());
    const std::string basicAlice = "Basic YWxpY2U6czNjcjN0";  // alice:s3cr3t
    const struct {
        std::string location;
        bool callersLogin;
        std::string seen;
    } cases[] = {
        {"http://evil:pw-from-A@" + otherAuthority + "/next", false, "POST data none"},
        {"http://localhost:" + std::to_string(server.Port()) + "@" + otherAuthority + "/next", false, "POST data none"},
        {"//evil:pw@" + otherAuthority + "/next", false, "POST data none"},
        {"http://evil@" + otherAuthority + "/next", true, "POST data none"},
        {"http://evil:pw@" + ownAuthority + "/next", false, "POST data none"},
        {"http://evil:pw@" + ownAuthority + "/next", true, "POST data " + basicAlice},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.location + (item.callersLogin ? " with a login" : ""));
        location = item.location;
        options.authorization = {};
        if (item.callersLogin)
            options.authorization = {.kind = AuthorizationKind::kBasic, .userName = "alice", .password = "s3cr3t"};
        const Answer answer = Send(HttpMethod::kPost, server.Url("/post"), "data");
        EXPECT_RESULT(answer.result, vek::kOk);
        EXPECT_EQ(answer.status, 201);
        EXPECT_EQ(answer.body, item.seen);
        EXPECT_THAT(answer.effectiveUrl, testing::Not(testing::HasSubstr("pw")));
        EXPECT_TRUE(host.Traces().Contains("holds a login; it is not used"));
        ExpectUntraced("pw-from-A");
    }
}

TEST_P(HostileAnswers, ALocationIsEncodedAsTheFirstUrlIs) {
    const HttpServer other([](const SeenRequest& request) { return Reply(200, request.target); });
    const std::string location = LocalUrl(other.Port()) + "a b\xc3\xa9 HTTP/1.1";
    const HttpServer server([&](const SeenRequest&) { return Redirect(302, location); });
    const Answer answer = Fetch(server.Url());
    EXPECT_RESULT(answer.result, vek::kOk);
    EXPECT_EQ(answer.body, "/a%20b%C3%A9%20HTTP/1.1");
}

// An answer that the end of the connection frames is whole only after TLS has said so: anybody on the way can end TCP.
TEST_P(HostileAnswers, ATlsAnswerFramedByItsEndNeedsACloseNotify) {
    for (const bool closeNotify : {true, false}) {
        SCOPED_TRACE(closeNotify ? "with close_notify" : "without close_notify");
        // On a connection that an answer before has left open.
        const HttpServer server(
            [&](HttpConnection& connection) {
                connection.ReadRequest();
                connection.Send(Reply(200, "kept"));
                connection.ReadRequest();
                if (!closeNotify)
                    connection.SkipCloseNotify();
                connection.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello");
            },
            {.tls = pki.files});
        EXPECT_EQ(Fetch(server.Url()).body, "kept");
        Expect(Fetch(server.Url()), closeNotify ? Gives("hello") : Fails(kUnexpectedNetworkError));
        EXPECT_EQ(server.Connections(), 1u);
    }
}

// A 2xx answer to CONNECT has no body, and its framing fields mean nothing: every byte after its head is the tunnel's.
TEST_P(HostileAnswers, WhatFollowsTheHeadOfAnOpenedTunnelIsTheTunnels) {
    const struct {
        const char* name;
        std::string head;
        bool tunnels;
    } cases[] = {
        {"bytes behind the head", "HTTP/1.1 200 Connection established\r\n\r\nnot TLS", false},
        {"a length", "HTTP/1.1 200 Connection established\r\nContent-Length: 5\r\n\r\n", true},
        {"chunks", "HTTP/1.1 200 Connection established\r\nTransfer-Encoding: chunked\r\n\r\n", true},
    };
    options.requestTimeoutMs = options.connectTimeoutMs = 5000;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        HttpServerOptions tunnel{.tls = pki.files, .tlsOnAccept = false};
        const HttpServer proxy(
            [&](HttpConnection& connection) {
                connection.ReadHead();
                connection.Send(item.head);
                if (connection.StartTls() && connection.ReadRequest())
                    connection.Send(Reply(200, "tunnelled"));
            },
            tunnel);
        config.proxySettings = ProxySettings{u"127.0.0.1", proxy.Port(), {}};
        NewClient();
        const auto start = std::chrono::steady_clock::now();
        const Answer answer = Fetch("https://localhost:1/");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        if (item.tunnels)
            Expect(answer, Gives("tunnelled"));
        else
            EXPECT_RESULT(answer.result, kSslConnectError);
    }
}

/// Sends `head`, then a body that ends only when the client goes, or after ten seconds: in chunks when the head says
/// so.
void SendEndlessBody(HttpConnection& connection, const std::string& head) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string piece(16384, 'x');
    if (head.find("chunked") != head.npos)
        piece = "4000\r\n" + piece + "\r\n";
    for (bool sent = connection.Send(head); sent && std::chrono::steady_clock::now() < end;)
        sent = connection.Send(piece);
}

// A body that is dropped is read only so far: a server that never ends it must not hold the request back.
TEST_P(HostileAnswers, ARedirectWhoseBodyNeverEndsIsFollowedAtOnce) {
    const char* const heads[] = {
        "HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n",
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 1000000000000\r\n\r\n",
        "HTTP/1.1 307 Temporary Redirect\r\nLocation: /next\r\nTransfer-Encoding: chunked\r\n\r\n",
    };
    for (const char* head : heads) {
        SCOPED_TRACE(head);
        const HttpServer server([&](HttpConnection& connection) {
            if (const auto request = connection.ReadRequest(); request && request->target == "/next")
                connection.Send(Reply(200, "next"));
            else if (request)
                SendEndlessBody(connection, head);
        });
        const auto start = std::chrono::steady_clock::now();
        Expect(Fetch(server.Url()), Gives("next"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// Over HTTP/2 the stream of the dropped body is cancelled, and the connection goes on with the next request.
TEST_P(HostileAnswers, ARedirectWhoseBodyNeverEndsIsFollowedAtOnceOverHttp2) {
    std::atomic<bool> cancelled = false;
    const HttpServer::Script script = [&](HttpConnection& connection) {
        h2::Greet(connection);
        cancelled = h2::AnswerWithBody(connection, {{":status", "302"}, {"location", "/next"}}).has_value();
        while (const std::uint32_t stream = h2::Expect(connection, NGHTTP2_HEADERS))
            connection.Send(h2::Ok(stream, "next"));
    };
    const HttpServer server(script, h2::ServerOptions(pki.files));
    config.httpProtocolVertion = HttpProtocolVersion::kHttp2;
    NewClient();
    const auto start = std::chrono::steady_clock::now();
    Expect(Fetch(server.Url()), Gives("next"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(server.Connections(), 1u);
}

TEST_P(HostileAnswers, ADemandForALoginWhoseBodyNeverEndsIsAnsweredAtOnce) {
    const char* const heads[] = {
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"a\"\r\n"
        "Content-Length: 1000000000000\r\n\r\n",
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"a\"\r\n"
        "Transfer-Encoding: chunked\r\n\r\n",
    };
    for (const bool tunnel : {true, false}) {
        for (const char* head : heads) {
            SCOPED_TRACE(std::string(tunnel ? "tunnel: " : "plain: ") + head);
            const HttpServer proxy(
                [&](HttpConnection& connection) {
                    const auto request = connection.ReadHead();
                    if (request && !request->Header("Proxy-Authorization")) {
                        SendEndlessBody(connection, head);
                    } else if (request && !tunnel) {
                        connection.Send(Reply(200, "proxied"));
                    } else if (request) {
                        connection.Send("HTTP/1.1 200 Connection established\r\n\r\n");
                        if (connection.StartTls() && connection.ReadRequest())
                            connection.Send(Reply(200, "tunnelled"));
                    }
                },
                {.tls = pki.files, .tlsOnAccept = false});
            config.proxySettings =
                ProxySettings{u"127.0.0.1", proxy.Port(), {ProxyAuthKind::kAuto, u"user", u"secret"}};
            NewClient();
            const auto start = std::chrono::steady_clock::now();
            // No byte of the demand reaches the sink.
            Expect(Fetch(tunnel ? "https://localhost:1/" : "http://site.test/"),
                   Gives(tunnel ? "tunnelled" : "proxied"));
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        }
    }
}

/// Where an NTLM login meets its challenges.
struct NtlmPlace {
    const char* name;
    const char* url;  ///< With "%" for the peer's port.
    int status;
    bool throughProxy;

    const char* ChallengeHeader() const { return throughProxy ? "Proxy-Authenticate" : "WWW-Authenticate"; }
    const char* LoginHeader() const { return throughProxy ? "Proxy-Authorization" : "Authorization"; }
};

constexpr NtlmPlace kNtlmPlaces[] = {
    {"server", "http://127.0.0.1:%/", 401, false},
    {"proxy", "http://site.test/", 407, true},
    {"tunnel", "https://site.test/", 407, true},
};

class NtlmLogins : public HostileAnswers {
protected:
    /// With an NTLM login to the peer, which is the server or the proxy as `place` says: with a password, or as the
    /// current user.
    Answer FetchWithLogin(const HttpServer& peer, const NtlmPlace& place, bool asCurrentUser = false) {
        const char16_t* const user = asCurrentUser ? u"" : u"alice";
        const char16_t* const password = asCurrentUser ? u"" : u"s3cr3t";
        options.authorization = {};
        config.proxySettings.reset();
        if (place.throughProxy)
            config.proxySettings = ProxySettings{u"127.0.0.1", peer.Port(), {ProxyAuthKind::kNtlm, user, password}};
        else
            options.authorization = {.kind = AuthorizationKind::kNtlm,
                                     .userName = asCurrentUser ? "" : "alice",
                                     .password = asCurrentUser ? "" : "s3cr3t"};
        NewClient();
        std::string url = place.url;
        if (const std::size_t port = url.find('%'); port != url.npos)
            url.replace(port, 1, std::to_string(peer.Port()));
        return Fetch(url);
    }
};

// A peer that answers every NTLM login with a new challenge would have the exchange go on for ever.
TEST_P(NtlmLogins, AnExchangeEndsWhenItsLastMessageIsChallengedAgain) {
    // With the target information that NTLMv2 needs.
    const std::string challenge =
        " TlRMTVNTUAACAAAADgAOADgAAAAFgomiU3J2Tm9uY2UAAAAAAAAAACYAJgBGAAAACgBhSgAAAA9XAEkAUgBFAEgAVQBCAAIADgBXAEkAUgBFA"
        "EgAVQBCAAEADABTAEUAUgBWAEUAUgAAAAAA";
    for (const NtlmPlace& place : kNtlmPlaces) {
        SCOPED_TRACE(place.name);
        const HttpServer peer([&](const SeenRequest& request) {
            const bool loggingIn = request.Header(place.LoginHeader()).value_or("").starts_with("NTLM ");
            return Reply(place.status, "who?",
                         std::string(place.ChallengeHeader()) + ": NTLM" + (loggingIn ? challenge : "") + "\r\n");
        });
        const Answer answer = FetchWithLogin(peer, place);
        if (vek::Succeeded(answer.result))
            EXPECT_EQ(answer.status, place.status);
        else
            EXPECT_RESULT(answer.result, place.throughProxy ? kProxyConnectNoAuth : kUnexpectedNetworkError);
        EXPECT_GE(peer.Requests().size(), 2);
        EXPECT_LE(peer.Requests().size(), 5);
    }
}

/// An NTLM challenge with these flags, of the server's choosing, from a target named "HUB", whose target information
/// claims `claimed` bytes, of which `given` follow.
std::string NtlmChallenge(std::uint32_t flags, std::uint16_t claimed = 0, std::size_t given = 0) {
    std::string message("NTLMSSP\0\2\0\0\0\6\0\6\0\x38\0\0\0", 20);
    for (int shift = 0; shift < 32; shift += 8)
        message += static_cast<char>(flags >> shift);
    message += "\x11\x22\x33\x44\x55\x66\x77\x88";
    message.resize(40, '\0');
    for (int field = 0; field < 2; ++field)
        message.append({static_cast<char>(claimed), static_cast<char>(claimed >> 8)});
    message.append("\x3e\0\0\0", 4);
    message.resize(56, '\0');
    message.append("H\0U\0B\0", 6);
    message.resize(62 + given, '\0');
    const vek::string_t encoded = vek::text::EncodeBase64(vek::AsBytes(message));
    return {encoded.begin(), encoded.end()};
}

// A login that answers a challenge of the peer's choosing with NTLMv1 or LM lets the peer recover the password's hash,
// whether the login has a password or is the current user's, and whether or not the challenge was asked for.
TEST_P(NtlmLogins, NoChallengeIsAnsweredWithLessThanNtlmV2) {
    const struct {
        const char* name;
        std::uint32_t flags;
    } challenges[] = {
        {"LM only", 0x00000085},
        {"NTLMv1", 0x00008205},
        {"NTLMv1 with extended session security", 0x00088205},
        // libcurl answers with NTLMv2 only where extended session security is offered.
        {"NTLMv1 with target information", 0x00808205},
    };
    constexpr std::string_view kAnswer = "NTLM TlRMTVNTUAAD";
    for (const auto& challenge : challenges) {
        for (const NtlmPlace& place : kNtlmPlaces) {
            for (const bool asCurrentUser : {false, true}) {
                for (const bool unasked : {false, true}) {
                    SCOPED_TRACE(testing::Message() << challenge.name << " from a " << place.name
                                                    << (asCurrentUser ? ", as the current user" : ", with a password")
                                                    << (unasked ? ", unasked" : ""));
                    const HttpServer peer([&](const SeenRequest& request) {
                        const std::string login = request.Header(place.LoginHeader()).value_or("");
                        if (login.starts_with(kAnswer))
                            return Reply(403, "no");
                        const std::string token =
                            login.empty() && !unasked ? "" : " " + NtlmChallenge(challenge.flags, 4, 4);
                        return Reply(place.status, "who?",
                                     std::string(place.ChallengeHeader()) + ": NTLM" + token + "\r\n");
                    });
                    const Answer answer = FetchWithLogin(peer, place, asCurrentUser);
                    std::vector<std::size_t> ntResponses;
                    bool loggedIn = false;
                    for (const SeenRequest& request : peer.Requests()) {
                        const std::string login = request.Header(place.LoginHeader()).value_or("");
                        loggedIn = loggedIn || login.starts_with("NTLM ");
                        if (!login.starts_with(kAnswer))
                            continue;
                        const vek::bytes_t message = vek::text::DecodeBase64(login.substr(5));
                        ASSERT_GE(message.size(), 24u);
                        ntResponses.push_back(message[20] | message[21] << 8);
                    }
                    // NTLMv1 answers in 24 bytes, and so does LM; NTLMv2 in more.
                    EXPECT_THAT(ntResponses, testing::Each(testing::Gt(24u)));
                    if (OnEngine()) {
                        // The engine's login as the current user needs an identity that the test has not.
                        if (!asCurrentUser) {
                            EXPECT_FALSE(ntResponses.empty());
                        }
                        continue;
                    }
                    // The login began, and its challenge is the answer.
                    EXPECT_TRUE(loggedIn || unasked);
                    if (vek::Succeeded(answer.result)) {
                        EXPECT_EQ(answer.status, place.status);
                    } else {
                        EXPECT_RESULT(answer.result, kProxyConnectNoAuth);
                    }
                }
            }
        }
    }
}

// What is no sound challenge gets no answer, nor one too long to be worth one.
TEST_P(NtlmLogins, AMalformedChallengeGetsNoAnswer) {
    // With target information.
    constexpr std::uint32_t kFlags = 0x00888205;
    const struct {
        const char* name;
        std::string challenge;
        bool answered;
        bool answeredByEngine = answered;
    } challenges[] = {
        {"sound", NtlmChallenge(kFlags, 4, 4), true},
        {"bad Base64", "TlRMTVNTUAACAAAA!!!!", false},
        {"shorter than its header", "TlRMTVNTUAACAAAA", false},
        {"target information past the end", NtlmChallenge(kFlags, 64, 16), false},
        // libcurl would lose the memory of an answer that does not fit in its buffer; the engine has room for it.
        {"1 KiB of target information", NtlmChallenge(kFlags, 1024, 1024), false, true},
        {"64 KiB", NtlmChallenge(kFlags, 65535, 65535), false},
    };
    for (const auto& challenge : challenges) {
        for (const NtlmPlace& place : kNtlmPlaces) {
            SCOPED_TRACE(std::string(challenge.name) + " from a " + place.name);
            const HttpServer peer([&](const SeenRequest& request) {
                const std::string login = request.Header(place.LoginHeader()).value_or("");
                if (login.starts_with("NTLM TlRMTVNTUAAD"))
                    return Reply(403, "no");
                const std::string token = login.empty() ? "" : " " + challenge.challenge;
                return Reply(place.status, "who?", std::string(place.ChallengeHeader()) + ": NTLM" + token + "\r\n");
            });
            FetchWithLogin(peer, place);
            const std::vector<SeenRequest> requests = peer.Requests();
            EXPECT_EQ(std::ranges::any_of(
                          requests,
                          [&](const SeenRequest& request) {
                              return request.Header(place.LoginHeader()).value_or("").starts_with("NTLM TlRMTVNTUAAD");
                          }),
                      OnEngine() ? challenge.answeredByEngine : challenge.answered);
            EXPECT_LE(requests.size(), 3);
        }
    }
}

WIREHUB_ON_BOTH_STACKS(HostileAnswers);
WIREHUB_ON_BOTH_STACKS(LargeHostileAnswers);
WIREHUB_ON_BOTH_STACKS(NtlmLogins);
WIREHUB_ON_BOTH_STACKS(UncleanConnections);
WIREHUB_ON_BOTH_STACKS(UntracedUncleanConnections);

}  // namespace
}  // namespace wirehub::test
