#include <vek/pplx.h>

#include <future>

#include "support/http_client_fixture.h"
#include "support/nginx.h"
#include "support/scripted_trust_service.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

const AddressList kLoopback = {vek::network::IpAddress::FromIpv4(0x7f000001)};

/// The six request operations of the four client interfaces.
enum class Entry { kAsync, kWithSni, kWithEndpoint, kWithEndpoint2, kAsync2, kAsync2WithOptions2 };

constexpr Entry kEntries[] = {Entry::kAsync,         Entry::kWithSni, Entry::kWithEndpoint,
                              Entry::kWithEndpoint2, Entry::kAsync2,  Entry::kAsync2WithOptions2};

/// Knows "known.test" and one international name, in each of the three forms that a host's resolver takes.
struct Resolver final : vek::Implements<ICustomDnsResolver, IAsyncDnsClient, IHostResolver2> {
    vek::result_t ResolveDomainName(vek::string_view_t name, std::uint32_t, AddressList& addresses) override {
        asked.Set();
        if (name == "silent.test")
            released.Wait(kPatienceMs);
        addresses = kLoopback;
        return Knows(name) ? vek::kOk : vek::kNotFound;
    }

    pplx::task<AddressList> ResolveAsync(const AsyncResolveRequest& request) override {
        return pplx::task_from_result(Knows(request.host) ? kLoopback : AddressList());
    }

    vek::result_t Resolve(const vek::string_t& name, vek::vector_t<vek::string_t>& addresses) override {
        addresses = {"127.0.0.1"};
        return Knows(name) ? vek::kOk : vek::kNotFound;
    }

    vek::result_t Resolve(const vek::string_t& name, vek::vector_t<vek::string_t>& addresses, std::uint32_t) override {
        return Resolve(name, addresses);
    }

    static bool Knows(std::string_view name) noexcept { return name == "known.test" || name == "xn--bcher-kva.test"; }

    vek::Event asked;
    vek::Event released;
};

class Client : public BothStacksTest {
protected:
    Answer Through(Entry entry, const std::string& url, HttpMethod method = HttpMethod::kGet,
                   std::string_view content = {}) {
        if (!client)
            NewClient();
        const auto call = vek::MakeObject<Call>();
        const auto body = content.empty() ? nullptr : vek::MakeObject<vek::MemoryIo>(content);
        const auto with = [&](auto request) {
            return request(method, body.get(), call->sink.get(), call.get(), call->handle.put());
        };
        const vek::result_t started = with([&](auto... rest) {
            switch (entry) {
            case Entry::kAsync:
                return As<IHttpClientAsync>()->Request(url, options, rest...);
            case Entry::kWithSni:
                return As<IHttpClientAsyncWithSni>()->Request(vek::string_t(url), sni, options, rest...);
            case Entry::kWithEndpoint:
                return As<IHttpClientAsyncWithEndpoint>()->Request(url, endpoint, options, rest...);
            case Entry::kWithEndpoint2:
                return As<IHttpClientAsyncWithEndpoint>()->Request2(url, endpoint, options, rest...);
            case Entry::kAsync2:
                return client->Request(url, endpoint, options, rest...);
            default:
                return client->Request(url, options, rest...);
            }
        });
        return vek::Failed(started) ? Answer{.result = started, .body = "not started"} : call->Wait();
    }

    template <class I>
    vek::objptr_t<I> As() const {
        return vek::TryQueryInterface<I>(client.get());
    }

    PemFiles CertifyAs(const std::string& name) {
        return pki.root.Issue({.extensions = {{"subjectAltName", "DNS:" + name}}}).WriteFiles(pki.folder, name);
    }

    vek::string_t sni;
    HttpRequestEndpoint endpoint;
};

TEST_P(Client, EveryEntrySendsEveryMethod) {
    const HttpServer server(Echo, {.tls = pki.files});
    for (const Entry entry : kEntries) {
        SCOPED_TRACE(static_cast<int>(entry));
        EXPECT_EQ(Through(entry, server.Url(), HttpMethod::kPost, " data").body, "POST data");
        EXPECT_EQ(Through(entry, server.Url(), HttpMethod::kPut, " data").body, "PUT data");
        EXPECT_EQ(Through(entry, server.Url(), HttpMethod::kDelete).body, "DELETE");
        EXPECT_EQ(Through(entry, server.Url(), HttpMethod::kHead).status, 200u);
        const Answer answer = Through(entry, server.Url());
        EXPECT_EQ(answer.body, "GET");
        EXPECT_EQ(answer.contentType, "text/echo");
        EXPECT_EQ(answer.effectiveUrl, server.Url());
        EXPECT_THAT(answer.headers, HasSubstr("Content-Length: 3\n"));
    }
    EXPECT_EQ(server.Connections(), 1u);
}

TEST_P(Client, EveryEntryWaitsForAContinueAndFollowsRedirectsWithinItsLimits) {
    const HttpServer secure(Echo, {.tls = pki.files});
    const HttpServer server([&](const SeenRequest& request) {
        if (request.target == "/")
            return Echo(request);
        return Redirect(307, request.target == "/once" ? "/" : request.target == "/tls" ? secure.Url() : "/loop");
    });
    config.redirectProtocols = redirect_protocols::kHttp;
    options.headers = {{"Expect", "100-continue"}};
    options.maxRedirects = 2;
    for (const Entry entry : kEntries) {
        SCOPED_TRACE(static_cast<int>(entry));
        const Answer answer = Through(entry, server.Url("/once"), HttpMethod::kPut, " data");
        EXPECT_EQ(answer.body, "PUT data");
        EXPECT_EQ(answer.effectiveUrl, server.Url());
        EXPECT_EQ(server.Requests().back().Header("Expect"), "100-continue");
        EXPECT_RESULT(Through(entry, server.Url("/loop")).result, kTooManyRedirects);
        EXPECT_RESULT(Through(entry, server.Url("/tls")).result, kUnsupportedProtocol);
    }
    EXPECT_EQ(secure.Connections(), 0u);
}

TEST_P(Client, ACustomSniOrAFixedEndpointLeavesTheServerItsName) {
    const HttpServer local(Echo, {.tls = pki.files});
    sni = "front.test";
    EXPECT_OK(Through(Entry::kWithSni, local.Url()).result);
    EXPECT_EQ(local.Requests().at(0).sni, "front.test");
    // A server name has no final dot, and no empty label nor address is one.
    const HttpServer localhost(Echo, {.tls = pki.files});
    for (const auto& [custom, sent] :
         {std::pair{"front.test.", "front.test"}, {"front..", ""}, {"127.0.0.1", ""}, {"[::1%25lo]", ""}}) {
        sni = custom;
        EXPECT_OK(Through(Entry::kWithSni, LocalUrl(localhost.Port(), "https://localhost")).result);
        EXPECT_EQ(localhost.Requests().back().sni, sent) << custom;
    }

    const HttpServer named(Echo, {.tls = CertifyAs("pinned.test")});
    endpoint = {.address = {1, 0, 0, 127}, .family = HttpRequestEndpoint::kIpv4, .present = true};
    PinTo(named.Port());
    for (const Entry entry : std::span(kEntries).subspan(2)) {
        SCOPED_TRACE(static_cast<int>(entry));
        ASSERT_OK(Through(entry, LocalUrl(named.Port(), "https://pinned.test")).result);
        EXPECT_EQ(named.Requests().back().sni, "pinned.test");
        EXPECT_RESULT(Through(entry, LocalUrl(named.Port(), "https://other.test")).result, kInvalidPeerCertificate);
    }
}

TEST_P(Client, AFixedEndpointHoldsForEveryRedirectBackToItsName) {
    const HttpServer named(
        [](const SeenRequest& request) {
            if (request.target == "/")
                return Echo(request);
            const std::string back = request.target == "/here" ? "https://pinned.test/" : "https://pinned.test:443/";
            return Reply(302, "moved", "Location: " + back + "\r\nConnection: close\r\n");
        },
        {.tls = CertifyAs("pinned.test")});
    PinTo(named.Port());
    for (const char* start : {"https://pinned.test/here", "https://pinned.test/there"}) {
        SCOPED_TRACE(start);
        const Answer answer = Through(Entry::kAsync2WithOptions2, start);
        ASSERT_OK(answer.result);
        EXPECT_EQ(answer.body, "GET");
        EXPECT_THAT(named.Requests().back().Header("Host").value_or(""), testing::StartsWith("pinned.test"));
        EXPECT_EQ(named.Requests().back().sni, "pinned.test");
    }
}

TEST_P(Client, AnInternationalHostIsAskedForAndSentByItsALabelsAfterARedirectToo) {
    std::string redirect;
    const HttpServer named([&](const SeenRequest& request) {
        if (request.target != "/")
            return Echo(request);
        return Reply(302, "moved", "Location: " + redirect + "r\r\nConnection: close\r\n");
    });
    redirect = LocalUrl(named.Port(),
                        "http://b\xc3\xbc"
                        "cher.test");
    const auto resolver = vek::MakeObject<Resolver>();
    config.flags |= http_client_flags::kDisableFallbackToSystemDnsResolver;
    config.dnsResolver = resolver.get();
    const Answer answer = Fetch(LocalUrl(named.Port(),
                                         "http://B\xc3\x9c"
                                         "cher.test"));
    ASSERT_OK(answer.result);
    EXPECT_EQ(answer.body, "GET");
    ASSERT_EQ(named.Requests().size(), 2u);
    for (const SeenRequest& request : named.Requests())
        EXPECT_EQ(request.Header("Host"), "xn--bcher-kva.test:" + std::to_string(named.Port())) << request.target;
}

TEST_P(Client, NamesAreResolvedByTheHostsDnsClientOrByTheClientsOwn) {
    const HttpServer server(Echo);
    const std::string url = LocalUrl(server.Port(), "http://known.test");
    const auto resolver = vek::MakeObject<Resolver>();
    config.flags |= http_client_flags::kDisableFallbackToSystemDnsResolver;
    config.dnsResolver = resolver.get();
    EXPECT_OK(Fetch(url).result);

    host.Locator()->Register<IAsyncDnsClient>(resolver);
    host.Locator()->Register<IHostResolver2>(resolver);
    config.dnsResolver = nullptr;
    config.dnsResolverSelector = DnsResolverSelector::kObtainedFromServiceLocator;
    NewClient();
    for (const Entry entry : kEntries)
        EXPECT_OK(Through(entry, url).result);
    EXPECT_RESULT(Fetch("http://unknown.test/").result, kCouldntResolveHost);
}

TEST_P(Client, OlderCallbacksReceiveOnlyTheCodesTheyKnow) {
    const HttpServer truncating([](HttpConnection& connection) {
        connection.ReadRequest();
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort");
    });
    const Certificate expired = pki.root.Issue({.notAfter = -std::chrono::hours(1)});
    const HttpServer stale(Echo, {.tls = expired.WriteFiles(pki.folder, "expired")});
    for (const Entry entry : kEntries) {
        SCOPED_TRACE(static_cast<int>(entry));
        EXPECT_RESULT(Through(entry, truncating.Url()).result,
                      entry >= Entry::kAsync2 ? kUnexpectedNetworkError : vek::kUnexpected);
        EXPECT_RESULT(Through(entry, stale.Url()).result, OnEngine() && entry >= Entry::kWithEndpoint2
                                                              ? kServerCertificateHasExpired
                                                              : kInvalidPeerCertificate);
    }
}

TEST_P(Client, APathAndQueryGoOutEncoded) {
    const HttpServer server(Echo);
    const Answer answer = Through(Entry::kAsync, server.Url("/a b/\xc3\xa9?q=1 2#top x"));
    EXPECT_EQ(answer.body, "GET");
    EXPECT_EQ(answer.effectiveUrl, server.Url("/a%20b/%C3%A9?q=1%202#top%20x"));
    EXPECT_EQ(server.Requests().at(0).target, "/a%20b/%C3%A9?q=1%202");
}

TEST_P(Client, ABadSchemeOrMethodStartsNothing) {
    for (const Entry entry : kEntries) {
        for (const char* url : {"ftp://127.0.0.1/", "", "127.0.0.1/"}) {
            const Answer answer = Through(entry, url);
            EXPECT_RESULT(answer.result, vek::kInvalidArgument) << url;
            EXPECT_EQ(answer.body, "not started") << url;
        }
        EXPECT_RESULT(Through(entry, "http://127.0.0.1/", HttpMethod{5}).result,
                      OnEngine() ? vek::kNotSupported : vek::kInvalidArgument);
    }
}

struct SlowCallback final : vek::Implements<IAsyncHttpRequestCallback3> {
    vek::result_t RequestCompleted(vek::result_t, const AsyncHttpResponse*) override {
        entered.Set();
        return released.Wait(kPatienceMs);
    }

    vek::Event entered;
    vek::Event released;
};

TEST_P(Client, AWaitEndsAfterTheCallbackWhichHoldsUpNoOtherRequest) {
    const HttpServer server(Echo);
    const auto slow = vek::MakeObject<SlowCallback>();
    vek::objptr_t<IAsyncHttpRequestController> handle;
    ASSERT_OK(
        NewClient()->Request(server.Url(), options, HttpMethod::kGet, nullptr, nullptr, slow.get(), handle.put()));
    ASSERT_OK(slow->entered.Wait(kPatienceMs));
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_RESULT(handle->TimedWait(0), vek::kOperationTimeout);
    slow->released.Set();
    EXPECT_OK(handle->Wait());

    ASSERT_OK(client->Request(server.Url(), options, HttpMethod::kGet, nullptr, nullptr, nullptr, handle.put()));
    EXPECT_OK(handle->Wait());
}

TEST_P(Client, AStalledRequestEndsOnceByCancellationTimeOutOrTheClientsRelease) {
    const HttpServer server([](HttpConnection& connection) {
        const std::optional<SeenRequest> request = connection.ReadHead();
        if (request && request->target == "/body")
            connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort");
        connection.Hang();
    });
    const std::string handshake = LocalUrl(server.Port(), "https://127.0.0.1");
    const auto stallAtEveryStage = [&] {
        const std::size_t connections = server.Connections(), requests = server.Requests().size();
        const auto upload = vek::MakeObject<vek::MemoryIo>(std::string(16 << 20, 'x'));
        const std::vector calls = {Start(handshake), Start(server.Url("/head")), Start(server.Url("/body")),
                                   Start(server.Url(), HttpMethod::kPut, upload.get())};
        EXPECT_TRUE(options.requestTimeoutMs != 0 ||
                    (server.WaitForConnections(connections + 4) && server.WaitForRequests(requests + 3)));
        return calls;
    };

    for (const auto& call : stallAtEveryStage()) {
        EXPECT_OK(call->handle->Cancel());
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    }

    const auto abandoned = stallAtEveryStage();
    client.reset();
    for (const auto& call : abandoned) {
        EXPECT_OK(call->handle->TimedWait(0));
        EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    }

    options.connectTimeoutMs = options.requestTimeoutMs = 300;
    for (const auto& call : stallAtEveryStage())
        EXPECT_RESULT(call->Wait().result, vek::kOperationTimeout);
}

TEST_P(Client, AnAnswerThatComesBeforeTheBodyIsReadEndsTheRequest) {
    const Nginx nginx({.tls = pki.files,
                       .http2 = true,
                       .directives = "location /early { return 200 early; }"
                                     "location /small { client_max_body_size 1k; }"
                                     "location /forbidden { return 403; }"});
    const std::string body(4 << 20, 'x');
    // A server that waits for the rest of the body is waited for no longer than this.
    options.requestTimeoutMs = 5000;
    for (const auto version : {HttpProtocolVersion::kHttp2, HttpProtocolVersion::kHttp11}) {
        config.httpProtocolVertion = version;
        NewClient();
        for (const auto& [path, status] : {std::pair("/early", 200u), {"/small", 413u}, {"/forbidden", 403u}}) {
            for (const HttpMethod method : {HttpMethod::kPut, HttpMethod::kPost}) {
                const Answer answer = Send(method, nginx.Url(path), body);
                EXPECT_OK(answer.result) << path;
                EXPECT_EQ(answer.status, status) << path;
            }
        }
        EXPECT_EQ(Send(HttpMethod::kPut, nginx.Url("/early"), body).body, "early");
        EXPECT_EQ(Fetch(nginx.Url("/")).status, 403u);
    }
}

TEST_P(Client, ALookupCanBeCancelledAndOnTheEngineIsNotWaitedFor) {
    const auto resolver = vek::MakeObject<Resolver>();
    config.dnsResolver = resolver.get();
    config.flags |= http_client_flags::kDisableFallbackToSystemDnsResolver;
    const auto call = Start("http://silent.test/");
    ASSERT_OK(resolver->asked.Wait(kPatienceMs));
    call->handle->Cancel();
    if (!OnEngine())
        resolver->released.Set();
    EXPECT_RESULT(call->Wait().result, vek::kOperationCancelled);
    resolver->released.Set();
}

TEST_P(Client, ASecondConnectionResumesTheSession) {
    const HttpServer server([](const SeenRequest&) { return Reply(200, "", "Connection: close\r\n"); },
                            {.tls = pki.files});
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_FALSE(server.Requests().at(0).resumed);
    EXPECT_TRUE(server.Requests().at(1).resumed);
}

TEST_P(Client, ATrustServicesRefusalIsNotSkippedByAResumedSession) {
    const auto service = vek::MakeObject<ScriptedTrustService>();
    host.Locator()->Register<crypto::vlx::IVlxService>(service);
    config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseVlxTrustMode2;
    const HttpServer server([](const SeenRequest&) { return Reply(200, "", "Connection: close\r\n"); },
                            {.tls = pki.files});
    service->flags = {3, 3};
    NewClient();
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_TRUE(server.Requests().back().resumed);

    service->flags = {1, 1};
    NewClient();
    // As without a session to resume: the engine records no certificate error of its own where only the service
    // refuses.
    EXPECT_RESULT(Fetch(server.Url()).result, OnEngine() ? kSslConnectError : kInvalidPeerCertificate);
}

struct Statistics final : vek::Implements<IHttpQualityStatSender> {
    vek::result_t SendHttpErrorInfoStat(const HttpErrorInfo& info) override {
        first.set_value(info);
        return vek::kOk;
    }

    std::promise<HttpErrorInfo> first;
};

TEST_P(Client, ProgressStatisticsAndCertificateErrorsReachTheHost) {
    const auto statistics = vek::MakeObject<Statistics>();
    host.Locator()->Register<IHttpQualityStatSender>(statistics);
    config.flags |= http_client_flags::kReportHttpsErrors;

    const HttpServer server(Echo, {.tls = pki.files});
    const auto call =
        Start(server.Url(), HttpMethod::kPut, vek::MakeObject<vek::MemoryIo>(std::string(70'000, 'x')).get());
    EXPECT_OK(call->Wait().result);
    HttpProgressInfo progress;
    EXPECT_OK(call->handle->GetRequestProgress(progress));
    EXPECT_EQ(progress, (HttpProgressInfo{70'000, 70'000, 70'003, 70'003}));

    const HttpServer impostor(Echo, {.tls = Certificate::SelfSigned().WriteFiles(pki.folder, "impostor")});
    const std::string url = LocalUrl(impostor.Port(), "https://user:hush-hush@localhost");
    PinTo(impostor.Port());
    EXPECT_RESULT(Fetch(url).result, kInvalidPeerCertificate);
    std::future<HttpErrorInfo> record = statistics->first.get_future();
    ASSERT_EQ(record.wait_for(kPatience), std::future_status::ready);
    const HttpErrorInfo info = record.get();
    EXPECT_EQ(info.httpClientFeaturesFlags, GetParam());
    EXPECT_RESULT(info.overallErrorCode, kInvalidPeerCertificate);
    EXPECT_EQ(host.CertificateErrors().Take().at(0).verificationErrors.at(0).endpoint.port, impostor.Port());
    ExpectUntraced("hush-hush");
}

TEST_P(Client, ALeafServesOnlyTheNamesItsAlternativeNamesGive) {
    const struct {
        const char *commonName, *alternativeNames, *host;
        vek::result_t expected;
    } cases[] = {
        {"localhost", "DNS:other.test", "localhost", kInvalidPeerCertificate},
        {"localhost", "DNS:*", "localhost", kInvalidPeerCertificate},
        {"localhost", "DNS:local*", "localhost", kInvalidPeerCertificate},
        {"a.com", "DNS:*.com", "a.com", kInvalidPeerCertificate},
        {"www.a.com", "DNS:www.*.com", "www.a.com", kInvalidPeerCertificate},
        {"127.0.0.1", "DNS:127.0.0.1", "127.0.0.1", kInvalidPeerCertificate},
        {"any", "DNS:www.a.test", "www.a.test", vek::kOk},
        {"any", "DNS:*.a.test", "www.a.test", vek::kOk},
        {"any", "IP:127.0.0.1", "127.0.0.1", vek::kOk},
        {"localhost", "IP:127.0.0.1", "localhost", vek::kOk},
        {"127.0.0.1", "", "127.0.0.1", kInvalidPeerCertificate},
        {"localhost", "", "localhost", vek::kOk},
    };
    for (const auto& [commonName, alternativeNames, name, expected] : cases) {
        const Nginx nginx(
            {.tls = pki.root.Issue({.commonName = commonName, .extensions = {{"subjectAltName", alternativeNames}}})
                        .WriteFiles(pki.folder, name)});
        const std::string url = "https://" + std::string(name) + ":" + std::to_string(nginx.Port()) + "/";
        // The curl-based stack takes over more of the verification when the endpoint is fixed; either way the names
        // are judged alike.
        PinTo(nginx.Port());
        EXPECT_RESULT(Fetch(url).result, expected) << alternativeNames << " " << name;
        if (name == std::string_view("localhost") || name == std::string_view("127.0.0.1")) {
            options.endpoint = {};
            EXPECT_RESULT(Fetch(url).result, expected) << alternativeNames << " " << name << " unpinned";
        }
    }
}

WIREHUB_ON_BOTH_STACKS(Client);

}  // namespace
}  // namespace wirehub::test
