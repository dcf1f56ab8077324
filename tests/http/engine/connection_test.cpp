#include <arpa/inet.h>
#include <netinet/tcp.h>

#include <future>

#include "engine_fixture.h"
#include "http/engine/connection/tls_context_reserve.h"
#include "support/dnsmasq.h"
#include "support/network_namespace.h"
#include "support/process.h"
#include "vek/network/address_text.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using vek::network::IpAddress;
using vek::network::IpEndpoint;

/// A port of 127.0.0.2 at which connects hang, because its queue is full.
class Blackhole {
public:
    explicit Blackhole(std::uint16_t port) {
        const sockaddr_in address{AF_INET, htons(port), {::inet_addr("127.0.0.2")}};
        const auto* name = reinterpret_cast<const sockaddr*>(&address);
        EXPECT_EQ(::bind(m_listener.Get(), name, sizeof address), 0);
        EXPECT_EQ(::listen(m_listener.Get(), 0), 0);
        EXPECT_EQ(::connect(m_filler.Get(), name, sizeof address), 0);
    }

private:
    const platform::Descriptor m_listener{::socket(AF_INET, SOCK_STREAM, 0)};
    const platform::Descriptor m_filler{::socket(AF_INET, SOCK_STREAM, 0)};
};

class Connections : public EngineTest {
protected:
    Connections() { m_host.Locator()->Register<IAsyncDnsClient>(m_dns); }

    static std::string UrlOf(const std::string& host, std::uint16_t port) {
        return "http://" + host + ':' + std::to_string(port);
    }

    const vek::objptr_t<TableDnsClient> m_dns = vek::MakeObject<TableDnsClient>();
};

TEST_F(Connections, AddressesAreTriedInTurnWithinTheirShareOfTheTime) {
    const HttpServer server(AlwaysOk, {.port = FreePort()});
    const Blackhole blackhole(server.Port());
    m_dns->addresses = {{"some.test", {"127.0.0.2", "127.0.0.3", "127.0.0.1"}},
                        {"refusing.test", std::vector<std::string>(300, "127.0.0.3")}};
    std::string events;
    m_config.connectionObserver = [&](ConnectionState state, const ConnectionInfo2& info) {
        events += vek::trace::ToText(state, '@', info.endpoint.address, info.localEndpoint.port ? "+ " : " ");
    };
    HttpRequestParameters request = Get(UrlOf("some.test", server.Port()));
    request.connectTimeout = 3002;
    EXPECT_OK(Fetch(request).result);
    EXPECT_EQ(events, "0@127.0.0.2 0@127.0.0.3 0@127.0.0.1 3@127.0.0.1+ ");
    EXPECT_EQ(m_dns->lastTimeoutMs, 1501u);
    EXPECT_RESULT(Fetch(UrlOf("refusing.test", server.Port())).result, kCouldntConnect);
}

TEST_F(Connections, TheLastOneReturnedIsReusedFirst) {
    vek::Event answerSlow;
    const HttpServer server([&](const SeenRequest& request) {
        if (request.target == "/slow")
            answerSlow.Wait(kPatienceMs);
        return Reply(200, std::to_string(request.connection));
    });
    const auto slow = Client().Request(Get(server.Url("/slow")));
    ASSERT_TRUE(server.WaitForRequests(1));
    EXPECT_EQ(Fetch(server.Url()).body, "1");
    answerSlow.Set();
    EXPECT_EQ(Finish(slow).body, "0");
    EXPECT_EQ(Fetch(server.Url()).body, "0");
}

TEST_F(Connections, IdleOnesAreClosed) {
    m_config.connectionPoolSettings.m_connectionStaleTimeout = 10;
    const HttpServer first(AlwaysOk);
    const HttpServer second(AlwaysOk);
    EXPECT_OK(Fetch(first.Url()).result);
    EXPECT_OK(Fetch(second.Url()).result);
    EXPECT_TRUE(first.WaitForEndedConnections(1) && second.WaitForEndedConnections(1));
}

TEST_F(Connections, HostsThatStayBusyKeepNoOtherHostsIdleOnesOpen) {
    m_config.connectionPoolSettings.m_connectionStaleTimeout = 200;
    std::vector<std::unique_ptr<HttpServer>> servers;
    for (int index = 0; index < 3; ++index)
        servers.push_back(std::make_unique<HttpServer>(AlwaysOk));
    // The pool orders its hosts by port: the idle one comes last.
    std::ranges::sort(servers, {}, [](const auto& server) { return server->Port(); });
    const HttpServer& idle = *servers[2];
    EXPECT_OK(Fetch(idle.Url()).result);
    // Used in turn, the two others each hold an idle connection at every tick, for as many ticks as it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (int round = 0; std::chrono::steady_clock::now() < deadline && idle.EndedConnections() == 0; ++round)
        EXPECT_OK(Fetch(servers[round % 2]->Url()).result);
    EXPECT_EQ(idle.EndedConnections(), 1u);
}

TEST_F(Connections, OneWithBytesBehindItsAnswerIsNotReused) {
    const HttpServer server(
        [](const SeenRequest& request) { return Reply(200, request.target) + Reply(200, "forged"); });
    EXPECT_EQ(Fetch(server.Url("/a")).body, "/a");
    EXPECT_EQ(Fetch(server.Url("/b")).body, "/b");
}

TEST_F(Connections, OneWithBytesLeftInItsTlsLayerIsNotReused) {
    // The answer fills the transport's read exactly.
    const std::string answer = Reply(200, "real");
    m_config.internalReceiveBufferSize = answer.size();
    const HttpServer server([&](const SeenRequest&) { return answer + Reply(200, "fake"); }, Tls());
    EXPECT_EQ(Fetch(server.Url()).body, "real");
    EXPECT_EQ(Fetch(server.Url()).body, "real");
}

TEST_F(Connections, RecordsReadTogetherKeepTheEndOfTheStreamBehindThem) {
    // Small records in a burst, then the close_notify: most likely one piece of input for the client, whose reads take
    // several records each, and the end of a body that runs until the close comes after the last of them.
    std::string body;
    for (int record = 0; record < 300; ++record)
        body += std::to_string(record) + ' ';
    for (const std::uint32_t readSize : {100u, 0u}) {
        m_config.internalReceiveBufferSize = readSize;
        m_client = nullptr;
        const HttpServer server(
            [&](HttpConnection& connection) {
                connection.ReadRequest();
                connection.Send("HTTP/1.1 200 OK\r\n\r\n");
                for (std::size_t start = 0; start < body.size(); start += 4)
                    connection.Send(std::string_view(body).substr(start, 4));
            },
            Tls());
        const Fetched fetched = Fetch(server.Url());
        EXPECT_OK(fetched.result) << readSize;
        EXPECT_EQ(fetched.body, body) << readSize;
    }
}

TEST_F(Connections, OneWhosePeerEndedTlsRightBehindTheAnswerIsNotReused) {
    // The close_notify comes in the same piece as the answer, and the peer keeps the socket open.
    const HttpServer server(
        [](HttpConnection& connection) {
            connection.ReadRequest();
            const std::string index = std::to_string(connection.Index());
            if (connection.Index() != 0)
                return static_cast<void>(connection.Send(Reply(200, index)));
            const int socket = SSL_get_fd(connection.Ssl());
            int cork = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
            connection.Send(Reply(200, index));
            SSL_shutdown(connection.Ssl());
            cork = 0;
            ::setsockopt(socket, IPPROTO_TCP, TCP_CORK, &cork, sizeof cork);
            connection.SkipCloseNotify();
            connection.Hang();
        },
        Tls());
    EXPECT_EQ(Fetch(server.Url()).body, "0");
    EXPECT_EQ(Fetch(server.Url()).body, "1");
    EXPECT_FALSE(m_host.Traces().Contains("reused connection seems to be dead"));
}

TEST_F(Connections, OneThatItsPeerClosedOrSpokeOnWhileIdleIsNotReused) {
    vek::Event idle[2];
    const HttpServer server([&](HttpConnection& connection) {
        const std::size_t index = connection.Index();
        connection.ReadRequest();
        connection.Send(Reply(200, std::to_string(index)));
        if (index == 2) {
            connection.WaitForClose();
            return;
        }
        idle[index].Wait(kPatienceMs);
        if (index == 0)
            connection.Send("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\n\r\n");
    });
    for (std::size_t index = 0; index < 2; ++index) {
        EXPECT_EQ(Fetch(server.Url()).body, std::to_string(index));
        idle[index].Set();
        ASSERT_TRUE(server.WaitForEndedConnections(index + 1));
    }
    EXPECT_EQ(Fetch(server.Url()).body, "2");
    EXPECT_FALSE(m_host.Traces().Contains("reused connection seems to be dead"));
}

TEST_F(Connections, ARequestOnADeadIdleOneIsRepeatedOnANewOneButNoFurther) {
    const HttpServer server([](HttpConnection& connection) {
        if (const auto request = connection.ReadRequest(); request->target != "/drop")
            connection.Send(Reply(200, request->body));
    });
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPost, server.Url(), "one")).body, "one");
    EXPECT_EQ(Fetch(Upload(HttpMethod::kPost, server.Url(), "two")).body, "two");
    EXPECT_RESULT(Fetch(server.Url("/drop")).result, kUnexpectedNetworkError);
    EXPECT_EQ(server.Connections(), 3u);
}

TEST_F(Connections, ATlsConnectionServesOnlyTheNameAndSniItWasMadeFor) {
    const HttpServer server(AlwaysOk, Tls());
    const auto fetch = [&](const char* url, const char* sni) {
        HttpRequestParameters request = Get(url);
        request.m_endpoint = IpEndpoint{IpAddress::FromIpv4(INADDR_LOOPBACK), 0, server.Port()};
        request.sni = sni;
        return Fetch(request).result;
    };
    EXPECT_OK(fetch("https://localhost/", ""));
    EXPECT_RESULT(fetch("https://other.test/", "localhost"), kInvalidPeerCertificate);
    EXPECT_OK(fetch("https://localhost/", "front.test"));
    EXPECT_OK(Fetch(server.Url()).result);

    const std::vector<SeenRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].sni, "localhost");
    EXPECT_EQ(seen[0].Header("Host"), "localhost:" + std::to_string(server.Port()));
    EXPECT_EQ(seen[1].sni, "front.test");
    EXPECT_EQ(seen[2].connection, seen[0].connection);
}

TEST_F(Connections, TheSystemResolverStandsInForTheDnsClientUntilARequestFails) {
    const HttpServer server(AlwaysOk);
    const std::string url = UrlOf("localhost", server.Port());
    EXPECT_OK(Fetch(url).result);
    EXPECT_OK(Fetch(url).result);
    EXPECT_EQ(m_dns->questions, 1);
    EXPECT_EQ(m_dns->lastTimeoutMs, 3000u);
    EXPECT_RESULT(Fetch(UrlOf("localhost", FreePort())).result, kCouldntConnect);
    EXPECT_OK(Fetch(url).result);
    EXPECT_EQ(m_dns->questions, 2);

    m_client.reset();
    m_config.flags |= http_client_flags::kDisableFallbackToSystemDnsResolver;
    const auto custom = vek::MakeObject<TableDnsClient>();
    custom->addresses = {{"custom.test", {"127.0.0.1"}}};
    m_config.customDnsResolver = custom;
    EXPECT_OK(Fetch(UrlOf("custom.test", server.Port())).result);
    EXPECT_RESULT(Fetch(url).result, kCouldntResolveHost);
    EXPECT_EQ(m_dns->questions, 3);
}

/// A request that is stuck at one stage.
class Stalls : public Connections, public testing::WithParamInterface<std::string> {
protected:
    /// Returns once it is stuck.
    pplx::task<HttpResponsePtr> Stall(const vek::CancellationToken& token, tasks::TimeoutMs limit = {}) {
        const std::string port = std::to_string(m_server.Port());
        const std::map<std::string, std::pair<std::string, const char*>> stages = {
            {"Lookup", {"http://silent.test", "Using dns client"}},
            {"Connect", {"http://127.0.0.2:" + port, "AsyncConnect 127"}},
            {"Handshake", {"https://127.0.0.1:" + port, "AsyncHandshake "}},
            {"Head", {m_server.Url(), "AsyncRead headers"}},
            {"Body", {m_server.Url("/200"), "give response"}},
            {"IgnoredBody", {m_server.Url("/302"), "ignore response"}},
            {"Upload", {m_server.Url("/100"), "Writed "}},
            {"Continue", {m_server.Url("/1"), "Expect 100 Continue is set"}},
            {"UploadUnasked", {m_server.Url("/1"), "Send the body"}},
        };
        const auto& [url, trace] = stages.at(GetParam());
        HttpRequestParameters request =
            Upload(HttpMethod::kPut, url,
                   std::string(GetParam().starts_with("Upload") || GetParam() == "Continue" ? 64 << 20 : 0, 'x'));
        (url.starts_with(m_server.Url()) ? request.requestTimeout : request.connectTimeout) = limit;
        const auto pending = Client().Request(request, token);
        EXPECT_TRUE(limit || m_host.Traces().WaitFor(trace));
        return pending;
    }

    static void Serve(HttpConnection& connection) {
        const std::optional<SeenRequest> request = connection.ReadHead();
        if (request && request->target.size() == 4)
            connection.Send("HTTP/1.1 " + request->target.substr(1) + " \r\nContent-Length: 9\r\nLocation: /\r\n\r\n");
        connection.Hang();
    }

    const HttpServer m_server{Serve, {.port = FreePort()}};
    const Blackhole m_blackhole{m_server.Port()};
};

TEST_P(Stalls, EndsWhenCancelled) {
    const vek::CancellationSource source;
    const auto pending = Stall(source.GetToken());
    source.RequestCancel();
    EXPECT_RESULT(Finish(pending).result, vek::kOperationCancelled);
}

TEST_P(Stalls, TimesOut) {
    EXPECT_RESULT(Finish(Stall({}, 200)).result, vek::kOperationTimeout);
}

TEST_P(Stalls, EndsWithItsClient) {
    const auto pending = Stall({});
    m_client.reset();
    EXPECT_TRUE(m_host.Traces().Contains(" all done }"));
    EXPECT_RESULT(Finish(pending).result, vek::kOperationCancelled);
}

INSTANTIATE_TEST_SUITE_P(At, Stalls,
                         testing::Values("Lookup", "Connect", "Handshake", "Head", "Body", "IgnoredBody", "Upload",
                                         "Continue", "UploadUnasked"),
                         [](const auto& stage) { return stage.param; });

struct OwnNetwork {
    NetworkNamespace network;
    Dnsmasq dns{network, {"--address=/unknown.test/"}};
};

class SystemResolver : protected OwnNetwork, public EngineTest {};

TEST_F(SystemResolver, AnUnknownNameFailsAndACancelledLookupEndsAtOnce) {
    EXPECT_RESULT(Fetch("http://unknown.test/").result, kCouldntResolveHost);

    dns.Pause();
    const vek::CancellationSource source;
    const auto pending = Client().Request(Get("http://other.unknown.test/"), source.GetToken());
    ASSERT_TRUE(m_host.Traces().WaitFor("-> ResolveAsync other"));
    source.RequestCancel();
    EXPECT_RESULT(Finish(pending).result, vek::kOperationCancelled);
    EXPECT_FALSE(m_host.Traces().Contains("<- ResolveAsync other"));
    dns.Resume();
}

template <class Work>
auto OnThread(tasks::Scheduler& scheduler, Work work) {
    std::packaged_task<std::invoke_result_t<Work>()> task(std::move(work));
    auto result = task.get_future();
    scheduler.Post([&task] { task(); });
    return result.get();
}

TEST(TlsContextReserve, HandsOutEachContextOnceAndMakesTheNextWhileTheLastIsInUse) {
    const TestHost host;
    const auto thread = vek::MakeObject<tasks::IoContextThreadPool>(host.Tracer(), "reserve");
    tasks::Scheduler& scheduler = thread->GetScheduler();
    auto reserve = std::make_unique<http::engine::TlsContextReserve>(scheduler);
    const auto take = [&] {
        crypto::SslContextPtr context = OnThread(scheduler, [&] { return reserve->Take(); });
        // What a handler posts joins the queue only once the handler has returned: the next visit is after it.
        OnThread(scheduler, [] {});
        return context;
    };

    EXPECT_FALSE(take());
    std::vector<crypto::SslContextPtr> taken;
    for (int connection = 0; connection < 3; ++connection)
        ASSERT_TRUE(taken.emplace_back(take()));
    EXPECT_NE(taken[0].get(), taken[1].get());
    EXPECT_NE(taken[1].get(), taken[2].get());
    EXPECT_NE(taken[0].get(), taken[2].get());

    // The context that it orders then has nobody to go to.
    OnThread(scheduler, [&] {
        reserve->Take();
        reserve.reset();
    });
    OnThread(scheduler, [] {});
}

}  // namespace
}  // namespace wirehub::test
