/*
 * Runs the HTTP client on its engine stack against local servers and checks how it treats what a
 * caller plugs in: observers, certificate handlers, test roots, sinks and thread pools. A test
 * fills the fixture's `config` and `options`, and Fetch or NewClient puts them to use; other
 * services go in through the host's locator. The plugged-in objects count their references, so
 * some tests drop `client` and then look at what is left.
 */
#include <wirehub/http_feature_flags.h>
#include <wirehub/ssl_session_cache.h>

#include "support/host_certificate.h"
#include "support/http_client_fixture.h"
#include "support/nginx.h"
#include "vek/io/file_io.h"

namespace wirehub::test {
namespace {

using testing::ElementsAre;

class EngineClient : public HttpClientTest {
protected:
    EngineClient() : HttpClientTest(HttpStack::kEngine) {}
};

/// Counts the references to an object.
std::uint32_t References(vek::IObject& object) {
    // The pair leaves the count as it was. Release returns what remains, the caller's own pointer
    // included, so 1 means that nobody else holds the object.
    object.AddRef();
    return object.Release();
}

struct Observer final : vek::Implements<IHttpConnectionObserver> {
    vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo&) override {
        // Recorded before the throw, which shows that an observer's exception does not fail the
        // request.
        states.push_back(state);
        throw std::runtime_error("ignored");
    }

    std::vector<ConnectionState> states;
};

// Offers both interfaces, whose methods differ only in the type of the info. A client that finds
// the newer one must leave the older silent, or ADD_FAILURE fails the test.
struct Observer2 final : vek::Implements<IHttpConnectionObserver, IHttpConnectionObserver2> {
    vek::result_t HandleConnectionEvent(ConnectionState, const ConnectionInfo&) override {
        ADD_FAILURE();
        return vek::kOk;
    }

    vek::result_t HandleConnectionEvent(ConnectionState state, const ConnectionInfo2&) override {
        states.push_back(state);
        return vek::kOk;
    }

    std::vector<ConnectionState> states;
};

TEST_F(EngineClient, AnObserverHearsWhatItsVersionKnowsAndIsReleasedWithTheClient) {
    using enum ConnectionState;
    const HttpServer server(Echo, {.tls = pki.files});
    const auto older = vek::MakeObject<Observer>();
    const auto newer = vek::MakeObject<Observer2>();
    PinTo(server.Port());
    // Both go in as the older interface, so the client has to ask the object itself for the newer
    // one.
    for (IHttpConnectionObserver* observer :
         std::initializer_list<IHttpConnectionObserver*>{older.get(), newer.get()}) {
        config.connectionObserver = observer;
        EXPECT_OK(Fetch(server.Url()).result);
        client.reset();
        // The one left is the test's own `older` or `newer`; the pointer in `config` does not
        // count.
        EXPECT_EQ(References(*observer), 1u);
    }
    EXPECT_THAT(older->states, ElementsAre(kConnecting, kTlsHandshakeDone));
    EXPECT_THAT(newer->states, ElementsAre(kConnecting, kConnected, kTlsHandshakeDone));
}

struct Handler final : vek::Implements<ICertificateHandler> {
    vek::result_t ValidateCertificateChain(const CertificateRequestInfo& request,
                                           std::span<const CertificateChainEntry>) override {
        url = request.url;
        // With no verdict set, value() throws, so a fresh handler stands for one that fails.
        return verdict.value();
    }

    std::optional<vek::result_t> verdict;
    std::string url;
};

TEST_F(EngineClient, OnlyAHandlersOkAcceptsAChain) {
    const HttpServer server(Echo, {.tls = Certificate::SelfSigned().WriteFiles(pki.folder, "self")});
    const auto handler = vek::MakeObject<Handler>();
    config.certificateHandler = handler.get();
    EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
    EXPECT_TRUE(host.Traces().Contains("certificate handler throwed exception "));
    // No exception this time, yet kFalse refuses the chain as well: just kOk lets it pass.
    handler->verdict = vek::kFalse;
    EXPECT_RESULT(Fetch(server.Url()).result, kInvalidPeerCertificate);
    handler->verdict = vek::kOk;
    EXPECT_OK(Fetch(server.Url()).result);
    EXPECT_EQ(handler->url, server.Url());
    client.reset();
    EXPECT_EQ(References(*handler), 1u);
}

struct TestRoots final : vek::Implements<ITestRootCertificateProvider> {
    explicit TestRoots(std::string root) : der(std::move(root)) {}

    vek::result_t GetCertificates(vek::vector_t<vek::bytes_t>& certificates) override {
        certificates.push_back(vek::ToBytes(vek::AsBytes(der)));
        return vek::kOk;
    }

    const std::string der;
};

TEST_F(EngineClient, TestRootsAreTrustedBesideTheConfiguredOnes) {
    const Certificate testRoot = Certificate::Root();
    host.Locator()->Register<ITestRootCertificateProvider>(vek::MakeObject<TestRoots>(testRoot.Der()));
    // One chain ends at the fixture's root and one at the root registered above; if test roots
    // replaced the configured ones, the first would fail. Each server is a temporary that lives
    // until its fetch is done.
    for (const PemFiles& files : {pki.files, testRoot.Issue().WriteFiles(pki.folder, "test")})
        EXPECT_OK(Fetch(HttpServer(Echo, {.tls = files}).Url()).result);
}

TEST_F(EngineClient, AFeatureFlagDropsTheStrictTlsSettings) {
    const HttpServer server(Echo, {.tls = pki.files});
    config.certificateECDSAPublicKeySize = 48;
    EXPECT_TRUE(vek::Failed(Fetch(server.Url()).result));
    // The config stays as it was when it made the fetch fail. The flag is set before NewClient, so
    // that the new client is made under it.
    host.Flags().Set(features::kDisableStrictCertificate, "true");
    NewClient();
    EXPECT_OK(Fetch(server.Url()).result);
}

TEST_F(EngineClient, RefusesAConfigurationOrALoginThatItCannotHonour) {
    const auto refused = [&](HttpClientConfig bad) { return factory->CreateHttpClient(bad, client.put()); };
    EXPECT_RESULT(refused({}), vek::kInvalidArgument);
    HttpClientConfig bad = config;
    bad.serverAuthenticationStrategy = ServerAuthenticationStrategy{4};
    EXPECT_RESULT(refused(bad), vek::kInvalidArgument);
    bad = config;
    bad.certOid = vek::AsBytes("\1\2\3");
    EXPECT_RESULT(refused(bad), vek::kInvalidArgument);

    options.authorization = {AuthorizationKind{5}, "user", "password"};
    EXPECT_RESULT(
        NewClient()->Request("http://127.0.0.1/", options, HttpMethod::kGet, nullptr, nullptr, nullptr, nullptr),
        vek::kNotSupported);
}

TEST_F(EngineClient, DecodesOnlyWhatTheRequestAccepts) {
    // The lowest minimum length lets nginx pack even the five bytes of "plain".
    const Nginx nginx({.directives = "gzip on; gzip_min_length 1;"});
    nginx.Publish("index.html", "plain");
    options.acceptEncoding = "GZIP";
    const Answer decoded = Fetch(nginx.Url());
    EXPECT_THAT(decoded.headers, testing::HasSubstr("Content-Encoding: gzip"));
    EXPECT_EQ(decoded.body, "plain");
    // Replaces all options, so acceptEncoding is gone and the caller's own header asks for gzip.
    // The client then hands the body over packed, which the first two bytes of a gzip member show.
    options = {{.headers = {{"Accept-Encoding", "gzip"}}}};
    EXPECT_THAT(Fetch(nginx.Url()).body, testing::StartsWith("\x1f\x8b"));
}

TEST_F(EngineClient, ASinkThatFailsEndsTheRequestAndItsTransfer) {
    const HttpServer endless([](HttpConnection& connection) {
        connection.ReadRequest();
        // No length is stated, so the body lasts as long as the connection. The loop ends when
        // Send fails, once the client has gone.
        for (connection.Send("HTTP/1.1 200 OK\r\n\r\n"); connection.Send(std::string(65536, 'x'));) {
        }
    });
    using namespace vek::system;
    const auto full = OpenFileIo("/dev/full", FileAccess::kWrite, FileDisposition::kOpenExisting);
    EXPECT_RESULT(Start(endless.Url(), HttpMethod::kGet, nullptr, full.get())->Wait().result, vek::kOutOfSpace);
    EXPECT_TRUE(endless.WaitForEndedConnections(1));
}

TEST_F(EngineClient, AClientThatPromptsForACertificateHoldsUpNoOther) {
    const HttpServer plain(Echo);
    const Nginx demanding(
        {.tls = pki.files, .directives = "ssl_verify_client optional_no_ca; return 200 $ssl_client_s_dn;"});
    // Made before the prompt enters `config`, and kept here, since NewClient below replaces the
    // fixture's client.
    const vek::objptr_t<IHttpClientAsync2> other = NewClient();
    const auto prompt = vek::MakeObject<CertificatePrompt>();
    const auto certificate = vek::MakeObject<HostCertificate>(pki.root.Issue({.commonName = "alice"}));
    // Runs a whole request of the other client before it answers the prompt. If the two waited on
    // one thread, neither could go on.
    prompt->answer = [&](IClientCertificateRequestCallback* callback) {
        const auto call = vek::MakeObject<Call>();
        other->Request(plain.Url(), options, HttpMethod::kGet, nullptr, nullptr, call.get(), call->handle.put());
        EXPECT_OK(call->Wait().result);
        return callback->OnCertificateRequestCompleted(vek::kOk, certificate.get());
    };
    config.clientCertificateRequest = prompt;
    NewClient();
    EXPECT_EQ(Fetch(demanding.Url()).body, "CN=alice");
}

/// Makes pools that have already been shut down.
struct ClosedPools final : vek::Implements<vek::IThreadPoolFactory> {
    vek::result_t CreateThreadPool(const vek::ThreadPoolSettings& settings, vek::IThreadPoolContextFactory* contexts,
                                   vek::IThreadPool** out) override {
        real->CreateThreadPool(settings, contexts, out);
        return (*out)->Shutdown();
    }

    vek::objptr_t<vek::IThreadPoolFactory> real;
};

TEST_F(EngineClient, ACallbackThatThePoolRefusesStillRuns) {
    const auto pools = vek::MakeObject<ClosedPools>();
    // Looked up before the next line registers `pools`; afterwards the lookup could find that
    // object, which would then call itself without end.
    pools->real = vek::TryGetInterface<vek::IThreadPoolFactory>(host.Locator());
    host.Locator()->Register<vek::IThreadPoolFactory>(pools);
    factory = host.Create<IHttpClientFactory3>(kHttpClientFactoryPplClassId);
    const HttpServer server(Echo);
    EXPECT_RESULT(Fetch(server.Url()).result, vek::kUnexpected);

    // The waiting form hears only through its callback.
    vek::objptr_t<IHttpClient> old;
    ASSERT_OK(
        vek::TryQueryInterface<IHttpClientFactoryOld>(factory.get())->CreateOldClientWithoutProxySupport(old.put()));
    HttpResponseInfo response;
    EXPECT_RESULT(old->Request(Wide(server.Url()), {}, HttpMethod::kGet, nullptr, nullptr, response), vek::kUnexpected);
}

TEST_F(EngineClient, TheModuleCanUnloadAsSoonAsTheLastClientHasGone) {
    const HttpServer server(Stall, {.tls = pki.files});
    ASSERT_OK(NewClient()->Request(server.Url(), options, HttpMethod::kGet, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(server.WaitForRequests(1));
    // With the session cache and the factory let go, the client alone still keeps the module
    // loaded.
    host.Locator()->Register<ISslSessionCache>(nullptr);
    factory.reset();
    EXPECT_FALSE(host.Module().CanUnload());
    client.reset();
    // Nothing is awaited in between: the client's release has to end the stalled request before it
    // returns.
    EXPECT_TRUE(host.Module().CanUnload());
}

}  // namespace
}  // namespace wirehub::test
