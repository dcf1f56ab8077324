#include <wirehub/ssl_session_cache.h>

#include "curl_test.h"

namespace wirehub::test {
namespace {

using testing::HasSubstr;

class Factories : public CurlTest {
protected:
    vek::result_t Get(const std::string& url, vek::IIO* sink = nullptr) {
        return old->Request(Wide(url), oldOptions, HttpMethod::kGet, nullptr, sink, response);
    }

    const vek::objptr_t<IHttpClientFactoryOld> basic = host.Create<IHttpClientFactoryOld>(kHttpClientFactoryClassId);
    vek::objptr_t<IHttpClient> old = [this] {
        vek::objptr_t<IHttpClient> made;
        basic->CreateOldClientWithoutProxySupport(made.put());
        return made;
    }();
    RequestOptions oldOptions;
    HttpResponseInfo response;
};

struct OldCallback final : vek::Implements<IHttpRequestCallback, IExtendedRequestInfoHandler> {
    vek::result_t OnRequestCompleted(const HttpRequestDescription& request, const HttpResponseInfo& response,
                                     vek::result_t) override {
        events.append(vek::trace::ToText("completed ", request.Url, ' ', response.StatusCode));
        return vek::kOk;
    }

    vek::result_t OnRequestFailed(const HttpRequestDescription&, vek::result_t result) override {
        events.append(vek::trace::ToText("failed ", vek::trace::Hex(result)));
        return vek::kOk;
    }

    void OnExtendedRequestInfo(const ConnectionInfo& connection) override {
        events.append(vek::trace::ToText(connection.host, ':', connection.endpoint.port, ' '));
    }

    std::string events;
};

struct ErrorHandler final : vek::Implements<IHttpErrorHandler> {
    vek::result_t OnProxyError(IHttpClient*, std::uint32_t, const HttpRequestDescription&,
                               CurlProxyRecord& proxy) override {
        proxy.authorization = BasicAuthorizationSettings{{}, "user", "secret"};
        return vek::kOk;
    }
};

/// A sink that cannot take back what it was given.
struct Pipe final : vek::Implements<vek::IIO> {
    vek::result_t Write(const void*, std::uint32_t size, std::uint32_t& written) override {
        bytes += written = size;
        return vek::kOk;
    }

    vek::result_t Read(void*, std::uint32_t, std::uint32_t&) override { return vek::kNotSupported; }
    vek::result_t Seek(vek::SeekOrigin, std::int64_t, std::uint64_t&) override { return vek::kNotSupported; }
    vek::result_t Tell(std::uint64_t&) override { return vek::kNotSupported; }
    vek::result_t GetSize(std::uint64_t&) override { return vek::kNotSupported; }
    vek::result_t SetSize(std::uint64_t) override { return vek::kNotSupported; }
    vek::result_t Flush() override { return vek::kOk; }

    std::size_t bytes = 0;
};

TEST_F(Factories, RefuseAConfigurationThatTheyCannotHonour) {
    struct CertificateRequest final : vek::Implements<IClientCertificateRequest> {
        vek::result_t RequestCertificate(const ClientCertificateRequestParameters&, IClientCertificateRequestCallback*,
                                         vek::IRequestController**) override {
            return vek::kNotImplemented;
        }
    };
    using Strategy = ServerAuthenticationStrategy;
    static constexpr std::uint8_t kNoOid[] = {1, 2, 3};
    static constexpr CertificateBlob kNoCertificate{kNoOid};
    const std::pair<void (*)(HttpClientConfig&), vek::result_t> cases[] = {
        {[](auto& c) { c.caCertificates = {}; }, vek::kInvalidArgument},
        {[](auto& c) {
             c.caCertificates = {&kNoCertificate, 1};
         },
         vek::kInvalidArgument},
        {[](auto& c) { c.caCertificates = {}, c.serverAuthenticationStrategy = Strategy{4}; }, vek::kInvalidArgument},
        {[](auto& c) { c.caCertificates = {}, c.serverAuthenticationStrategy = Strategy{2}; }, vek::kInvalidArgument},
        {[](auto& c) { c.serverAuthenticationStrategy = Strategy{2}; }, vek::kOk},
        {[](auto& c) { c.certOid = kNoOid; }, vek::kInvalidArgument},
        {[](auto& c) { c.serverCertificateSignatureAlgorithms = {0x0001}; }, vek::kNotSupported},
        {[](auto& c) { c.clientCertificateRequest = vek::MakeObject<CertificateRequest>(); }, vek::kNotSupported},
        {[](auto& c) { c.dnsResolverSelector = DnsResolverSelector{1}; }, vek::kInterfaceNotSupported},
    };
    for (const auto& test : cases) {
        HttpClientConfig changed = config;
        test.first(changed);
        EXPECT_RESULT(factory->CreateHttpClient(changed, client.put()), test.second) << &test - cases;
    }
}

TEST_F(Factories, EveryWayToAClientGivesOneThatWorks) {
    const HttpServer server(Echo);
    const auto advanced = host.Create<IAdvancedHttpClientFactoryOld2>(kAdvancedHttpClientFactoryClassId);
    vek::objptr_t<IHttpClient> olds[3];
    vek::objptr_t<IHttpClientAsync> currents[2];
    EXPECT_OK(advanced->CreateClient({}, olds[0].put()));
    EXPECT_OK(advanced->CreateQvInfrastructureCompatibleHttpClient(olds[1].put()));
    EXPECT_OK(vek::TryQueryInterface<IHttpClientFactoryOld>(advanced.get())
                  ->CreateOldClientWithoutProxySupport(olds[2].put()));
    EXPECT_OK(vek::TryQueryInterface<IHttpClientFactory>(factory.get())->CreateHttpClient(config, currents[0].put()));
    EXPECT_OK(
        vek::TryQueryInterface<IHttpClientFactory2>(factory.get())->CreateHttpClient2({config}, currents[1].put()));
    for (vek::IObject* made : std::initializer_list<vek::IObject*>{olds[0].get(), olds[1].get(), olds[2].get(),
                                                                   currents[0].get(), currents[1].get()}) {
        old = vek::TryQueryInterface<IHttpClient>(made);
        EXPECT_OK(Get(server.Url()));
        EXPECT_RESULT(old->SetErrorHandler(nullptr), vek::kInvalidState);
    }
    EXPECT_TRUE(host.Traces().Contains("Cipher list is set: ECDHE-RSA-AES256-GCM-SHA384:"));

    vek::string_view_t version;
    const auto versions = vek::TryQueryInterface<ISubComponentVersion>(factory.get());
    EXPECT_OK(versions->GetVersionString(SubComponent::kOpenSsl, version));
    EXPECT_RESULT(versions->GetVersionString(SubComponent{4}, version), vek::kUnexpected);
    EXPECT_THAT(std::string(version), HasSubstr("OpenSSL"));

    host.Locator()->Register<ISslSessionCache>(nullptr);
    EXPECT_RESULT(Get(server.Url()), vek::kInterfaceNotSupported);
}

TEST_F(Factories, ASynchronousRequestIsBoundByTheSumOfItsTimeOuts) {
    const HttpServer stalling(Stall);
    const HttpServer server(Echo);
    oldOptions = {.ConnectionTimeOut = 20, .RequestTimeOut = 20};
    EXPECT_RESULT(Get(stalling.Url()), vek::kOperationTimeout);
    EXPECT_EQ(response.StatusCode, 0);

    oldOptions = {.ConnectionTimeOut = 0x80000000, .RequestTimeOut = 0x80000000};
    oldOptions.AuthorizationSettings = BasicAuthorizationSettings{{}, "user", "secret"};
    EXPECT_OK(Get(server.Url()));
    EXPECT_EQ(response.DataContentType, "text/echo");
    EXPECT_EQ(response.ServerAddress, "127.0.0.1");
    EXPECT_TRUE(server.Requests().at(0).Header("Authorization"));
    EXPECT_RESULT(old->Request(Wide(server.Url()), {}, HttpMethod{5}, nullptr, nullptr, response),
                  vek::kInvalidArgument);
}

TEST_F(Factories, TheDeprecatedCallbackAndHandleTellHowARequestWent) {
    const HttpServer server(
        [](const SeenRequest& request) { return request.target == "/" ? Redirect(303, "/x") : "garbage"; });
    const auto callback = vek::MakeObject<OldCallback>();
    vek::objptr_t<IHttpRequestController> handle;
    ASSERT_OK(
        old->RequestAsync(Wide(server.Url()), {}, HttpMethod::kGet, nullptr, nullptr, callback.get(), handle.put()));
    EXPECT_OK(handle->Wait());
    EXPECT_EQ(callback->events, "127.0.0.1:" + std::to_string(server.Port()) + " completed " + server.Url() + " 303");
    vek::string_t url;
    EXPECT_OK(vek::TryQueryInterface<IHttpRequestRedirectInfo>(handle.get())->GetRedirectUrl(url));
    EXPECT_EQ(url.c_str(), server.Url("/x"));
    HttpRequestProgress progress;
    EXPECT_OK(vek::TryQueryInterface<IHttpRequestProgress>(handle.get())->GetRequestProgress(progress));
    EXPECT_EQ(progress.DownloadCurrentSize, 5u);

    ASSERT_OK(old->RequestAsync(Wide(LocalUrl(FreePort())), {}, HttpMethod::kGet, nullptr, nullptr, callback.get(),
                                handle.put()));
    EXPECT_OK(handle->Wait());
    EXPECT_THAT(callback->events, testing::EndsWith("failed 0xa0010006"));
    EXPECT_RESULT(vek::TryQueryInterface<IHttpRequestRedirectInfo>(handle.get())->GetRedirectUrl(url),
                  vek::kInvalidState);
}

TEST_F(Factories, TheErrorHandlerMendsTheProxyRecordAndNoSinkGetsTwoBodies) {
    std::atomic<std::size_t> refusalSize = 10;
    const HttpServer proxy([&](const SeenRequest& request) {
        return request.Header("Proxy-Authorization") ? Echo(request) : Reply(407, std::string(refusalSize, 'x'));
    });
    basic->SetProxySettings({"127.0.0.1", proxy.Port()});
    CurlProxyRecord record;
    EXPECT_RESULT(old->GetProxySettings(record), vek::kFalse);
    EXPECT_OK(old->SetProxySettings(record));
    EXPECT_OK(old->GetProxySettings(record));

    const auto pipe = vek::MakeObject<Pipe>();
    EXPECT_OK(Get("http://site.test/", pipe.get()));
    EXPECT_EQ(response.StatusCode, 407);
    EXPECT_EQ(pipe->bytes, 10u);

    basic->SetErrorHandler(vek::MakeObject<ErrorHandler>().get());
    EXPECT_OK(Get("http://site.test/", pipe.get()));
    EXPECT_EQ(response.ServerAddress, "");
    EXPECT_EQ(pipe->bytes, 13u);

    // A demand that is answered is read only so far, and none of it reaches the sink.
    refusalSize = 300'000;
    EXPECT_OK(Get("http://site.test/", pipe.get()));
    EXPECT_EQ(pipe->bytes, 16u);
    const auto file = vek::MakeObject<vek::MemoryIo>();
    EXPECT_OK(Get("http://site.test/", file.get()));
    EXPECT_EQ(file->Content(), "GET");

    // One that nobody answers is the answer, whole.
    old->SetErrorHandler(nullptr);
    const auto refusal = vek::MakeObject<vek::MemoryIo>();
    EXPECT_OK(Get("http://site.test/", refusal.get()));
    EXPECT_EQ(response.StatusCode, 407);
    EXPECT_EQ(refusal->Content().size(), 300'000u);
}

TEST_F(Factories, TheDeprecatedClientTrustsAFileBlobsTestRootsOrItsHandler) {
    struct TestRoots final : vek::Implements<ITestRootCertificateProvider> {
        vek::result_t GetCertificates(vek::vector_t<vek::bytes_t>& certificates) override {
            certificates.push_back(vek::ToBytes(vek::AsBytes(der)));
            return vek::kOk;
        }

        std::string der;
    };
    struct Handler final : vek::Implements<IHttpsCertificateHandler> {
        vek::result_t OnHttpsValidateCertificates(IHttpClient*, const HttpRequestDescription&,
                                                  std::span<const ChainCertificate> chain, bool& ok) override {
            ok = !ok && chain[0].errors.at(0) == CertificateErrorKind::kUnknownIssuer;
            return vek::kOk;
        }
    };
    const HttpServer server(Echo, {.tls = pki.files});
    const std::string stranger = Certificate::Root().Der();
    const vek::bytes_view_t blobs[] = {vek::AsBytes(stranger)};
    const auto certificates = vek::TryQueryInterface<IHttpClientCaCertificates>(old.get());
    EXPECT_OK(certificates->SetCaCertificateInfo(blobs));
    oldOptions.SslCerificatesFile = Wide(pki.files.ca.native());
    EXPECT_OK(Get(server.Url()));
    oldOptions.SslCerificatesFile = u"/nonexistent";
    EXPECT_RESULT(Get(server.Url()), kInvalidSslCertificatesPath);
    oldOptions = {};
    EXPECT_RESULT(Get(server.Url()), kInvalidPeerCertificate);

    const auto handlers = vek::TryQueryInterface<IHttpClientCertificateHandler>(old.get());
    handlers->SetCertificateHandler(vek::MakeObject<Handler>().get());
    EXPECT_OK(Get(server.Url()));
    handlers->SetCertificateHandler(nullptr);
    EXPECT_RESULT(Get(server.Url()), kInvalidPeerCertificate);

    const auto roots = vek::MakeObject<TestRoots>();
    roots->der = pki.root.Der();
    host.Locator()->Register<ITestRootCertificateProvider>(roots);
    EXPECT_OK(certificates->SetCaCertificateInfo(blobs));
    EXPECT_OK(Get(server.Url()));
}

}  // namespace
}  // namespace wirehub::test
