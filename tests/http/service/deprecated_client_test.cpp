#include "support/http_client_fixture.h"
#include "support/nginx.h"

namespace wirehub::test {
namespace {

struct Callback final : vek::Implements<IHttpRequestCallback> {
    vek::result_t OnRequestCompleted(const HttpRequestDescription& request, const HttpResponseInfo& response,
                                     vek::result_t) override {
        events.append(
            vek::trace::ToText(HttpMethodToText(request.RequestType), ' ', request.Url, ' ', response.StatusCode));
        return vek::kOk;
    }

    vek::result_t OnRequestFailed(const HttpRequestDescription&, vek::result_t result) override {
        events.append(vek::trace::ToText(vek::trace::Hex(result)));
        return vek::kOk;
    }

    std::string events;
};

class DeprecatedClient : public BothStacksTest {
protected:
    DeprecatedClient() {
        nginx.Publish("index.html", "hello");
        EXPECT_OK(selector->CreateOldClientWithoutProxySupport(old.put()));
    }

    vek::result_t Get(const std::string& url) {
        sink = vek::MakeObject<vek::MemoryIo>();
        return old->Request(Wide(url), oldOptions, HttpMethod::kGet, nullptr, sink.get(), response);
    }

    vek::objptr_t<IHttpRequestController> GetAsync(const std::string& url, Callback* callback) {
        vek::objptr_t<IHttpRequestController> handle;
        VEK_CHECK_RESULT(
            old->RequestAsync(Wide(url), oldOptions, HttpMethod::kGet, nullptr, nullptr, callback, handle.put()));
        return handle;
    }

    template <class I>
    vek::objptr_t<I> As() const {
        return vek::TryQueryInterface<I>(old.get());
    }

    void SetCa(const Certificate& root) {
        const std::string der = root.Der();
        const vek::bytes_view_t blobs[] = {vek::AsBytes(der)};
        EXPECT_OK(As<IHttpClientCaCertificates>()->SetCaCertificateInfo(blobs));
    }

    /// Whether two requests in a row travel over one connection.
    bool ReusesItsConnection() {
        EXPECT_OK(Get(nginx.Url("/connection")));
        const std::string first(sink->Content());
        EXPECT_OK(Get(nginx.Url("/connection")));
        return sink->Content() == first;
    }

    const Nginx nginx{{.tls = pki.files, .directives = R"(
        gzip on; gzip_min_length 1;
        location /moved { return 302 /; }
        location /connection { return 200 $connection; })"}};
    vek::objptr_t<IHttpClientFactoryOld> selector =
        host.Create<IHttpClientFactoryOld>(kHttpFactorySelectorForDeprecatedFactoryClassId);
    vek::objptr_t<IHttpClient> old;
    RequestOptions oldOptions{.SslCerificatesFile = Wide(pki.files.ca.native())};
    HttpResponseInfo response;
    vek::objptr_t<vek::MemoryIo> sink;
};

TEST_P(DeprecatedClient, ASynchronousRequestGivesItsResponseOrLeavesTheRecordAlone) {
    const auto body = vek::MakeObject<vek::MemoryIo>("sent");
    EXPECT_OK(old->Request(Wide(nginx.Url("/new.html")), oldOptions, HttpMethod::kPut, body.get(), nullptr, response));
    EXPECT_EQ(response.StatusCode, 201);
    EXPECT_OK(Get(nginx.Url("/new.html")));
    EXPECT_EQ(sink->Content(), "sent");
    EXPECT_EQ(response.DataContentType, "text/html");
    EXPECT_THAT(response.ServerAddress.c_str(), testing::StartsWith("127.0.0.1"));
    EXPECT_THAT(response.HeaderFields, testing::Contains(HttpHeaderItem{"Content-Length", "4"}));

    EXPECT_RESULT(Get(LocalUrl(FreePort(), "http://user:hush-hush@127.0.0.1")), kCouldntConnect);
    EXPECT_RESULT(Get("ftp://127.0.0.1/"), vek::kInvalidArgument);
    oldOptions.HeaderFields = {{"X-Note", "a\r\nX-Injected: b"}};
    EXPECT_RESULT(Get(nginx.Url()), vek::kInvalidArgument);
    EXPECT_EQ(response.StatusCode, 200);
    ExpectUntraced("hush-hush");
}

TEST_P(DeprecatedClient, AHandleKnowsItsUrlsAndProgressWithOrWithoutACallback) {
    const auto callback = vek::MakeObject<Callback>();
    const auto followed = GetAsync(nginx.Url("/moved"), callback.get());
    oldOptions.MaximumRedirectsCount = 0;
    const auto unfollowed = GetAsync(nginx.Url("/moved"), nullptr);
    EXPECT_OK(followed->Wait());
    EXPECT_OK(unfollowed->Wait());
    EXPECT_THAT(callback->events, testing::MatchesRegex("GET https://localhost:.* 200"));

    vek::string_t url;
    EXPECT_OK(vek::TryQueryInterface<IHttpRequestRedirectInfo>(followed.get())->GetEffectiveUrl(url));
    EXPECT_EQ(url.c_str(), nginx.Url());
    url.clear();
    EXPECT_OK(vek::TryQueryInterface<IHttpRequestRedirectInfo>(unfollowed.get())->GetRedirectUrl(url));
    EXPECT_EQ(url.c_str(), nginx.Url());
    HttpRequestProgress progress;
    EXPECT_OK(vek::TryQueryInterface<IHttpRequestProgress>(followed.get())->GetRequestProgress(progress));
    EXPECT_GE(progress.DownloadCurrentSize, 5u);
}

TEST_P(DeprecatedClient, ARunningRequestEndsWhenCancelledOrWithItsClient) {
    const HttpServer server(Stall);
    const auto callback = vek::MakeObject<Callback>();
    const auto cancelled = GetAsync(server.Url(), callback.get());
    const auto abandoned = GetAsync(server.Url(), callback.get());
    ASSERT_TRUE(server.WaitForRequests(2));
    const auto urls = vek::TryQueryInterface<IHttpRequestRedirectInfo>(cancelled.get());
    vek::string_t url;
    EXPECT_RESULT(urls->GetRedirectUrl(url), vek::kInvalidState);
    EXPECT_RESULT(urls->GetEffectiveUrl(url), OnEngine() ? vek::kInvalidState : vek::kOk);
    EXPECT_RESULT(cancelled->TimedWait(0), vek::kOperationTimeout);

    EXPECT_OK(cancelled->Cancel());
    EXPECT_OK(cancelled->Wait());
    EXPECT_EQ(callback->events, "0x80000051");
    EXPECT_RESULT(urls->GetRedirectUrl(url), vek::kInvalidState);

    old.reset();
    EXPECT_OK(abandoned->TimedWait(0));
    EXPECT_EQ(callback->events, "0x800000510x80000051");
}

TEST_P(DeprecatedClient, NoConnectionOutlivesTheTrustItWasMadeUnder) {
    const vek::wstring_t rightFile = std::exchange(oldOptions.SslCerificatesFile, {});
    EXPECT_OK(Get(nginx.Url()));
    oldOptions.SslCerificatesFile = Wide(pki.folder.Write("other.pem", Certificate::Root().Pem()).native());
    EXPECT_RESULT(Get(nginx.Url()), kInvalidPeerCertificate);

    const HttpServer plain([&](const SeenRequest&) { return Redirect(302, nginx.Url()); });
    EXPECT_RESULT(Get(plain.Url()), kInvalidPeerCertificate);

    // Given both, the engine takes the blobs and libcurl the file.
    SetCa(pki.root);
    EXPECT_RESULT(Get(nginx.Url()), OnEngine() ? vek::kOk : kInvalidPeerCertificate);
    oldOptions.SslCerificatesFile.clear();
    EXPECT_OK(Get(nginx.Url()));
    SetCa(Certificate::Root());
    EXPECT_RESULT(Get(nginx.Url()), kInvalidPeerCertificate);
    oldOptions.SslCerificatesFile = rightFile;
    EXPECT_RESULT(Get(nginx.Url()), OnEngine() ? kInvalidPeerCertificate : vek::kOk);
    EXPECT_OK(As<IHttpClientCaCertificates>()->SetCaCertificateInfo({}));
    EXPECT_OK(Get(nginx.Url()));

    oldOptions.SslCerificatesFile = u"/no/such/file.pem";
    EXPECT_TRUE(vek::Failed(Get(nginx.Url())));
    EXPECT_TRUE(vek::Failed(Get(plain.Url())));
    EXPECT_OK(Get(HttpServer(Echo).Url()));
}

struct Handler final : vek::Implements<IHttpsCertificateHandler> {
    vek::result_t OnHttpsValidateCertificates(IHttpClient* asker, const HttpRequestDescription&,
                                              std::span<const ChainCertificate> chain, bool& ok) override {
        client = asker;
        leaf = chain.front();
        ok = accepts;
        return vek::kOk;
    }

    bool accepts = false;
    IHttpClient* client = nullptr;
    ChainCertificate leaf;
};

TEST_P(DeprecatedClient, TheHandlerHasTheLastWordUntilItIsCleared) {
    const auto handler = vek::MakeObject<Handler>();
    EXPECT_OK(Get(nginx.Url()));
    EXPECT_OK(As<IHttpClientCertificateHandler>()->SetCertificateHandler(handler.get()));
    EXPECT_RESULT(Get(nginx.Url()), OnEngine() ? kSslConnectError : kInvalidPeerCertificate);
    EXPECT_EQ(handler->client, old.get());
    EXPECT_EQ(handler->leaf.der, vek::ToBytes(vek::AsBytes(pki.server.Der())));
    EXPECT_OK(As<IHttpClientCertificateHandler>()->SetCertificateHandler(nullptr));
    EXPECT_OK(Get(nginx.Url()));

    oldOptions.SslCerificatesFile.clear();
    SetCa(Certificate::Root());
    handler->accepts = true;
    EXPECT_OK(As<IHttpClientCertificateHandler>()->SetCertificateHandler(handler.get()));
    EXPECT_TRUE(ReusesItsConnection());
    EXPECT_FALSE(handler->leaf.errors.empty());
    EXPECT_OK(As<IHttpClientCertificateHandler>()->SetCertificateHandler(nullptr));
    EXPECT_RESULT(Get(nginx.Url()), kInvalidPeerCertificate);
}

TEST_P(DeprecatedClient, EachSetterBearsOnLaterRequests) {
    CurlProxyRecord proxy;
    EXPECT_RESULT(old->SetProxySettings(proxy), vek::kInvalidState);
    EXPECT_RESULT(old->GetProxySettings(proxy), vek::kInvalidState);
    EXPECT_RESULT(old->SetErrorHandler(nullptr), vek::kInvalidState);
    EXPECT_RESULT(selector->SetProxySettings(proxy), vek::kInvalidState);
    EXPECT_RESULT(selector->SetErrorHandler(nullptr), vek::kInvalidState);

    EXPECT_OK(old->SetKeepAlive(true, 60'000));
    EXPECT_TRUE(ReusesItsConnection());
    EXPECT_OK(old->SetKeepAlive(false, 0));
    EXPECT_FALSE(ReusesItsConnection());

    EXPECT_OK(As<IHttpClientAcceptEncoding>()->SetAcceptEncoding("gzip"));
    EXPECT_OK(Get(nginx.Url()));
    EXPECT_THAT(response.HeaderFields, testing::Contains(HttpHeaderItem{"Content-Encoding", "gzip"}));
    EXPECT_EQ(sink->Content(), "hello");

    EXPECT_OK(As<IHttpClientRedirectProtocols>()->SetRedirectProtocols(redirect_protocols::kHttp));
    EXPECT_RESULT(Get(nginx.Url("/moved")), kUnsupportedProtocol);

    const Nginx tls12(
        {.tls = pki.files, .directives = "ssl_conf_command MaxProtocol TLSv1.2; return 200 $ssl_cipher;"});
    const CipherSuite suites[] = {
        MakeCipherSuite(KeyExchange::kP256, SuiteAuthentication::kEcdsa, BulkCipher::kAes128Gcm, SuiteMac::kSha256)};
    EXPECT_OK(As<IHttpClientEncryption>()->SetEncryptionInfo(suites));
    EXPECT_OK(Get(tls12.Url()));
    EXPECT_EQ(sink->Content(), "ECDHE-ECDSA-AES128-GCM-SHA256");
}

TEST_P(DeprecatedClient, TheAdvancedFactoriesApplyTheirTlsSettings) {
    ASSERT_OK(vek::TryQueryInterface<IAdvancedHttpClientFactoryOld>(selector.get())->CreateClient(0x12, old.put()));
    EXPECT_OK(Get(nginx.Url()));
    const auto advanced = vek::TryQueryInterface<IAdvancedHttpClientFactoryOld2>(selector.get());
    ASSERT_OK(advanced->CreateClient(TlsConfigOld{.supportedTlsVersion = TlsVersion::kTls12}, old.put()));
    EXPECT_OK(Get(nginx.Url()));

    // It takes RSA signatures only.
    ASSERT_OK(advanced->CreateQvInfrastructureCompatibleHttpClient(old.put()));
    EXPECT_TRUE(vek::Failed(Get(nginx.Url())));
    EXPECT_OK(vek::TryQueryInterface<vek::IShutdown>(selector.get())->Shutdown());
}

WIREHUB_ON_BOTH_STACKS(DeprecatedClient);

}  // namespace
}  // namespace wirehub::test
