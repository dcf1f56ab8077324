#include "support/apache.h"
#include "support/http_client_fixture.h"
#include "support/nginx.h"
#include "support/openssl_server.h"
#include "support/squid.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class FetchCommand : public testing::TestWithParam<HttpStack> {
protected:
    FetchCommand() { nginx.Publish("index.html", "hello\n"); }

    ProcessResult Fetch(std::vector<std::string> arguments,
                        std::vector<std::string> environment = {"no_proxy=*"}) const {
        arguments.insert(arguments.begin(), {"fetch", "--stack", Stack(), "--cacert", ca});
        return RunCli(arguments, {.environment = environment});
    }

    const char* Stack() const { return GetParam() == HttpStack::kEngine ? "engine" : "curl"; }

    const TestPki pki;
    std::filesystem::path ca = pki.files.ca;
    const Nginx nginx{{.tls = pki.files, .directives = R"(
        gzip on; gzip_min_length 1;
        location /agent { return 200 "$http_user_agent $http_x_note"; }
        location /loop { return 302 /loop; }
        location /close { keepalive_timeout 0; return 200; })"}};
};

TEST_P(FetchCommand, GetsFromNginxOverTlsWithTheChosenStack) {
    const ProcessResult page = Fetch({"--compressed", nginx.Url(), nginx.Url("/missing")});
    EXPECT_EQ(page.status, 0);
    EXPECT_THAT(page.output, StartsWith("hello\n<html>"));
    EXPECT_EQ(page.errors, "result=0x00000000 status=200\nresult=0x00000000 status=404\n");

    const std::string agent = Fetch({"-H", "X-Note: noted", nginx.Url("/agent")}).output;
    EXPECT_EQ(agent.starts_with("QvHttpClientPpl/"), GetParam() == HttpStack::kEngine) << agent;
    EXPECT_THAT(agent, testing::EndsWith(" noted"));
}

TEST_P(FetchCommand, UploadsDownloadsAndDeletesAFile) {
    const std::string content(3'000'001, 'x');
    const std::string url = nginx.Url("/file");
    EXPECT_THAT(Fetch({"--upload", pki.folder.Write("sent", content), url}).errors, HasSubstr("status=201"));
    EXPECT_EQ(Fetch({"-o", pki.folder / "received", url}).status, 0);
    EXPECT_TRUE(ReadFile(pki.folder / "received") == content);
    EXPECT_THAT(Fetch({"-X", "DELETE", url}).errors, HasSubstr("status=204"));
}

TEST_P(FetchCommand, AFailureShowsItsCodeAndLeavesTheOutputFileAlone) {
    EXPECT_THAT(Fetch({"--max-redirs", "3", nginx.Url("/loop")}).errors, StartsWith("result=0xa0010007 "));

    ca = pki.folder.Write("other.pem", Certificate::Root().Pem());
    const std::filesystem::path output = pki.folder.Write("output", "as it was");
    const ProcessResult untrusted = Fetch({"-o", output, nginx.Url()});
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_THAT(untrusted.errors, StartsWith("result=0xa0010002 status=0 "));
    EXPECT_EQ(ReadFile(output), "as it was");
}

TEST_P(FetchCommand, TakesNoServerKeyBelowRsa2048OrA256BitCurve) {
    const struct {
        KeyType key;
        bool taken;
    } cases[] = {{KeyType::kRsa1024, false}, {KeyType::kRsa2048, true}, {KeyType::kP256, true}, {KeyType::kP384, true}};
    for (const auto& [key, taken] : cases) {
        const OpenSslServer server(pki.root.Issue({.key = key}));
        EXPECT_THAT(Fetch({server.Url()}).errors, StartsWith(taken ? "result=0x00000000" : "result=0xa0010002"))
            << static_cast<int>(key);
    }
}

TEST_P(FetchCommand, ABodyOfSeveralBlocksReachesTheOutputWholeAndInOrder) {
    // A counter in every four bytes: a block lost, repeated or out of place shows.
    std::string body;
    for (std::uint32_t count = 0; body.size() <= (1 << 20); ++count)
        body.append(reinterpret_cast<const char*>(&count), sizeof count);
    body.resize((1 << 20) + 1);
    nginx.Publish("counted", body);
    const ProcessResult fetched = Fetch({nginx.Url("/counted")});
    EXPECT_EQ(fetched.errors, "result=0x00000000 status=200\n");
    EXPECT_TRUE(fetched.output == body) << fetched.output.size();
}

TEST_P(FetchCommand, AnOutputThatCannotTakeTheBodyFailsTheFetch) {
    // One body ends before a block of the output is full, the other fails while it still comes.
    nginx.Publish("large", std::string(3'000'001, 'x'));
    for (const char* path : {"/", "/large"}) {
        const ProcessResult full = Fetch({"-o", "/dev/full", nginx.Url(path)});
        EXPECT_EQ(full.status, 1) << path;
        EXPECT_THAT(full.errors, StartsWith("result=0x8")) << path;
    }
}

TEST_P(FetchCommand, AReaderThatGoesAwayFailsTheFetchAndRaisesNoSignal) {
    // The reader takes a byte and leaves, while much more than a pipe holds is still to come.
    nginx.Publish("large", std::string(3'000'001, 'x'));
    const char* const readers[] = {
        R"("$@" "$URL" | head -c 1 >/dev/null; exit ${PIPESTATUS[0]})",
        R"(mkfifo "$FIFO" && { head -c 1 "$FIFO" >/dev/null & } && "$@" -o "$FIFO" "$URL")",
    };
    for (const char* reader : readers) {
        const ProcessResult fetched = RunProgram(
            {"bash", "-c", reader, "bash", CliProgram(), "fetch", "--stack", Stack(), "--cacert", ca},
            {.environment = {"no_proxy=*", "URL=" + nginx.Url("/large"), "FIFO=" + (pki.folder / "fifo").string()}});
        EXPECT_EQ(fetched.status, 1) << reader;
        // The output's own failure, whatever the stack made of it.
        EXPECT_THAT(fetched.errors,
                    StartsWith(vek::trace::ToText("result=", vek::trace::Hex(vek::kUnspecifiedError, 8)).c_str()))
            << reader;
    }
}

TEST_P(FetchCommand, RepeatsInParallelAndResumesItsSession) {
    EXPECT_THAT(Fetch({"--repeat", "200", "--parallel", "8", nginx.Url()}).output,
                StartsWith("requests=200 failed=0 "));
    EXPECT_EQ(Fetch({nginx.Url("/close"), nginx.Url("/close")}).status, 0);
    EXPECT_TRUE(nginx.WaitForRequest("/close HTTP/1.1 200 r\n"));
}

TEST_P(FetchCommand, LosesNoRequestAtTheGoAwaysOfAnHttp2Server) {
    // nginx ends each connection gracefully after ten requests, finishes what it has read of them and refuses the
    // rest, which with more in flight than that meet more than one such end.
    const Nginx busy({.tls = pki.files, .http2 = true, .directives = "keepalive_requests 10;"});
    busy.Publish("a", "a");
    for (const char* parallel : {"1", "32"}) {
        EXPECT_THAT(Fetch({"--http2", "--repeat", "300", "--parallel", parallel, busy.Url("/a")}).output,
                    StartsWith("requests=300 failed=0 "))
            << parallel;
    }
}

TEST_P(FetchCommand, APacFileSteersSomeUrlsThroughSquidWithItsLogin) {
    const Squid squid(Squid::BasicLogin(pki.folder, "user", "secret"));
    const Nginx site;
    site.Publish("direct", "direct\n");
    site.Publish("proxied", "proxied\n");
    site.Publish("proxy.pac", "function FindProxyForURL(url, host) { return host == 'localhost' ? 'PROXY " +
                                  squid.Address() + "' : 'DIRECT'; }");
    const std::string proxied = LocalUrl(site.Port(), "http://localhost") + "proxied";
    const auto fetch = [&](const std::string& password) {
        return Fetch(
            {"--pac", site.Url("/proxy.pac"), "--proxy-user", "user", site.Url("/direct"), proxied, nginx.Url()},
            {"no_proxy=", "WIREHUB_PROXY_PASSWORD=" + password});
    };

    EXPECT_EQ(fetch("secret").output, "direct\nproxied\nhello\n");
    EXPECT_TRUE(squid.WaitForRequest("GET " + proxied + " 200 user"));
    EXPECT_TRUE(squid.WaitForRequest("CONNECT localhost:" + std::to_string(nginx.Port()) + " 200 user"));
    EXPECT_THAT(squid.AccessLog(), testing::Not(HasSubstr("/direct")));
    EXPECT_THAT(fetch("wrong").errors, HasSubstr("result=0xa001000a"));

    // Without --pac the environment names the script.
    const ProcessResult byEnvironment =
        Fetch({"--proxy-user", "user", proxied + "?env"},
              {"no_proxy=", "auto_proxy=" + site.Url("/proxy.pac"), "WIREHUB_PROXY_PASSWORD=secret"});
    EXPECT_EQ(byEnvironment.output, "proxied\n") << byEnvironment.errors;
    EXPECT_TRUE(squid.WaitForRequest("GET " + proxied + "?env 200 user"));
}

TEST_P(FetchCommand, LogsInToApacheThroughAFixedProxy) {
    Kdc kdc;
    kdc.LogIn();
    const Apache apache(kdc, pki.files);
    const Squid squid;
    for (const auto& [scheme, path] : {std::pair{"basic", "/basic"}, {"negotiate", "/kerberos"}}) {
        const ProcessResult echo = Fetch({"--proxy", squid.Address(), "--user", Kdc::kUser, "--auth", scheme, "-X",
                                          "POST", "--upload", pki.folder.Write("sent", "abc"), apache.Url(path)},
                                         {std::string("WIREHUB_PASSWORD=") + Kdc::kPassword});
        EXPECT_EQ(echo.output, "abc") << scheme << echo.errors;
    }
    EXPECT_TRUE(squid.WaitForRequest("CONNECT localhost"));

    // Without a user name the ticket of the one logged in serves, and no password is asked for.
    const ProcessResult ticket = Fetch(
        {"--auth", "negotiate", "-X", "POST", "--upload", pki.folder.Write("sent", "abc"), apache.Url("/kerberos")});
    EXPECT_EQ(ticket.output, "abc") << ticket.errors;
}

TEST_P(FetchCommand, ALoginAsTheCurrentUserWhoHasNoneSaysWhatIsMissing) {
    const HttpServer server([](const SeenRequest&) {
        return Reply(401, "who?", "WWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\n");
    });
    const std::vector<std::string> nobody = {"no_proxy=*", "KRB5CCNAME=FILE:" + (pki.folder / "no-ticket").string(),
                                             "NTLM_USER_FILE=" + (pki.folder / "no-users").string()};
    const std::pair<const char*, const char*> logins[] = {{"negotiate", "run kinit, or give --user"},
                                                          {"ntlm", "no NTLM credentials: give --user"}};
    for (const auto& [scheme, missing] : logins) {
        const ProcessResult fetched = Fetch({"--auth", scheme, server.Url()}, nobody);
        EXPECT_THAT(fetched.errors, HasSubstr(missing)) << scheme;
    }
    // The engine makes the login before it sends anything; the curl stack, which goes without, gets what needs none.
    const HttpServer open([](const SeenRequest&) { return Reply(200, "open"); });
    const std::string errors = Fetch({"--auth", "negotiate", open.Url()}, nobody).errors;
    EXPECT_EQ(errors.find("run kinit") != errors.npos, GetParam() == HttpStack::kEngine) << errors;
}

WIREHUB_ON_BOTH_STACKS(FetchCommand);

/// Sends a byte every fifth of a second.
bool Drip(HttpConnection& connection, std::string_view bytes) {
    for (const char byte : bytes) {
        if (!connection.Send({&byte, 1}))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

TEST(FetchTimeout, BoundsTheWaitForTheWholeHeadAndEachStallOfTheBody) {
    EXPECT_THAT(RunCli({"fetch", "--help"}).output, HasSubstr("the wait for the whole head of the answer"));

    // Each takes longer than the time-out in all, and never stalls for as long.
    const HttpServer slowHead([](HttpConnection& connection) {
        if (connection.ReadRequest())
            Drip(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    const HttpServer slowBody([](HttpConnection& connection) {
        if (connection.ReadRequest() && connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\n"))
            Drip(connection, "fifteen bytes.\n");
    });
    for (const char* stack : {"engine", "curl"}) {
        const auto fetch = [stack](const HttpServer& server) {
            return RunCli({"fetch", "--stack", stack, "--timeout", "2000", server.Url()},
                          {.environment = {"no_proxy=*"}});
        };
        EXPECT_THAT(fetch(slowHead).errors, StartsWith("result=0x80000221 ")) << stack;
        const ProcessResult body = fetch(slowBody);
        EXPECT_EQ(body.output, "fifteen bytes.\n") << stack << body.errors;
    }
}

TEST(FetchUsage, MalformedOptionsAreWrongUsage) {
    const std::vector<std::vector<std::string>> wrong = {
        {"--proxy", "nonsense"},  {"--proxy", "http://user:pw@localhost:3128"},
        {"--cacert", "/missing"}, {"--upload", "/missing"},
        {"-H", "No Token: x"},    {"-H", ": x"},
        {"--auth", "basic"},      {"--pac", "http://user:secret@localhost:1/proxy.pac"},
    };
    for (std::vector<std::string> arguments : wrong) {
        const std::string shown = arguments.front() + ' ' + arguments.back();
        arguments.insert(arguments.begin(), "fetch");
        arguments.push_back("http://localhost:1/");
        EXPECT_EQ(RunCli(arguments).status, 2) << shown;
    }
    EXPECT_EQ(RunCli({"fetch", "http://user:secret@localhost:1/"}).status, 2);
}

}  // namespace
}  // namespace wirehub::test
