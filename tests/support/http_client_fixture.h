#pragma once

#include <wirehub/http_client_factory.h>
#include <wirehub/http_statistics.h>

#include "support/http_server.h"
#include "support/pki.h"
#include "support/process.h"
#include "support/test_host.h"
#include "vek/io/memory_io.h"

namespace wirehub::test {

using namespace http_client;

/// What a request came to.
struct Answer {
    vek::result_t result = vek::kNotInitialized;
    std::uint32_t status = 0;
    std::string headers;  ///< "Name: value" lines.
    std::string contentType;
    std::string redirectUrl;
    std::string effectiveUrl;
    std::string body;
};

/// A callback of every current version, and the handle of its request.
class Call final
    : public vek::Implements<IAsyncHttpRequestCallback, IAsyncHttpRequestCallback2, IAsyncHttpRequestCallback3> {
public:
    vek::result_t RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) override;

    /// Fails the test unless the request ends, with exactly one callback.
    Answer Wait();

    const vek::objptr_t<vek::MemoryIo> sink = vek::MakeObject<vek::MemoryIo>();
    vek::objptr_t<IAsyncHttpRequestController> handle;

private:
    std::atomic<int> m_callbacks = 0;
    Answer m_answer;
};

/// Sets the flags by which both selectors choose `stack`, for HTTP/2 too.
void SelectStack(host::Host& host, HttpStack stack);

/// The factory of one stack of the loaded module, and clients that trust the root of `pki`.
class HttpClientTest : public testing::Test {
protected:
    /// Traces finer than `traceLevel` are not asked for, and libcurl keeps no account of a transfer below kInfo.
    explicit HttpClientTest(HttpStack stack, vek::TraceLevel traceLevel = vek::TraceLevel::kVerbose);

    /// A new client with the present `config`. It also becomes `client`.
    vek::objptr_t<IHttpClientAsync2> NewClient();

    /// Through `client`, which is made on first use, with the present `options`.
    vek::objptr_t<Call> Start(std::string_view url, HttpMethod method = HttpMethod::kGet, vek::IIO* body = nullptr,
                              vek::IIO* sink = nullptr);
    Answer Fetch(std::string_view url) { return Start(url)->Wait(); }
    Answer Send(HttpMethod method, std::string_view url, std::string_view body);

    void Trust(const Certificate& root);
    void PinTo(std::uint16_t port);

    /// Fails the test when a trace shows `secret`.
    void ExpectUntraced(std::string_view secret) const { EXPECT_FALSE(host.Traces().Contains(secret)) << secret; }

    TestHost host;
    TestPki pki;
    HttpClientConfig config;
    HttpRequestOptions2 options;
    vek::objptr_t<IHttpClientFactory3> factory;
    vek::objptr_t<IHttpClientAsync2> client;

private:
    std::string m_rootPem;
    CertificateBlob m_root;
};

/// For what the stacks must do alike: instantiate the suite with WIREHUB_ON_BOTH_STACKS.
class BothStacksTest : public testing::WithParamInterface<HttpStack>, public HttpClientTest {
protected:
    explicit BothStacksTest(vek::TraceLevel traceLevel = vek::TraceLevel::kVerbose)
        : HttpClientTest(GetParam(), traceLevel) {}

    bool OnEngine() const { return GetParam() == HttpStack::kEngine; }
};

#define WIREHUB_ON_BOTH_STACKS(suite)                                                          \
    INSTANTIATE_TEST_SUITE_P(On, suite, testing::Values(HttpStack::kEngine, HttpStack::kCurl), \
                             [](const auto& stack) { return stack.param == HttpStack::kEngine ? "engine" : "curl"; })

/// Answers 200 with the request's method and body.
std::string Echo(const SeenRequest& request);

/// Reads a request and never answers.
void Stall(HttpConnection& connection);

std::string Redirect(int status, const std::string& location);
std::string LocalUrl(std::uint16_t port, std::string_view schemeAndHost = "http://127.0.0.1");
vek::wstring_t Wide(std::string_view text);

}  // namespace wirehub::test
