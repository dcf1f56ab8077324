#include "support/http2_script.h"
#include "support/http_client_fixture.h"

namespace wirehub::test {
namespace {

/// What a stack makes of an answer, where the two may name one failure differently.
struct Outcome {
    vek::result_t engine;
    vek::result_t curl;
    std::string body;
};

Outcome Fails(vek::result_t curl, vek::result_t engine) {
    return {engine, curl, {}};
}

Outcome Gives(std::string body) {
    return {vek::kOk, vek::kOk, std::move(body)};
}

/// The answers of servers that are broken or hostile, on both stacks, so that a case that one stack holds and the
/// other does not shows up.
class HostileAnswers : public BothStacksTest {
protected:
    HostileAnswers() { options.acceptEncoding = "gzip, deflate"; }

    void Expect(const Answer& answer, const Outcome& outcome) {
        EXPECT_RESULT(answer.result, OnEngine() ? outcome.engine : outcome.curl);
        // What a failure has written may be in the sink.
        if (vek::Succeeded(answer.result)) {
            EXPECT_EQ(answer.body, outcome.body);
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
    /// piece arrives after the client has read the one before: a ping between them waits for its answer.
    Answer FetchHttp2(const std::vector<std::string>& pieces) {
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
        const Answer answer = Fetch(server.Url());
        EXPECT_EQ(Fetch(server.Url()).body, "next");
        return answer;
    }
};

TEST_P(HostileAnswers, OverHttp2) {
    // Five times what libcurl hands over at once.
    h2::Fields largeHead = {{":status", "200"}, {"content-length", "5"}};
    for (int field = 0; field < 20; ++field)
        largeHead.emplace_back("x-field-" + std::to_string(field), std::string(4000, 'v'));
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        Outcome outcome;
    } cases[] = {
        {"body beyond its length",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "0"}}), h2::Data(1, "0123456789")},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"short body",
         {h2::Headers(1, {{":status", "200"}, {"content-length", "2"}}) + h2::Data(1, "a")},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"reset after a whole head",
         {h2::Headers(1, {{":status", "204"}}), h2::Reset(1, NGHTTP2_INTERNAL_ERROR)},
         Fails(kUnexpectedNetworkError, vek::kUnexpected)},
        {"large head with its body", {h2::Headers(1, largeHead) + h2::Data(1, "hello")}, Gives("hello")},
    };
    // A stack that holds back for good what has arrived fails by this, and not by the test's patience.
    options.requestTimeoutMs = 2000;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        Expect(FetchHttp2(item.pieces), item.outcome);
    }
}

WIREHUB_ON_BOTH_STACKS(HostileAnswers);

}  // namespace
}  // namespace wirehub::test
