/*
 * Sends HTTP requests through a client of the chosen stack and gathers what came of them. The
 * constructor sets the feature flags, then creates the factory, then puts the trusted root into
 * `config`, from which Start makes a client when there is none. Start gives the request a new
 * Call, whose RequestCompleted stores the outcome and whose Wait blocks on the handle before it
 * reads that outcome.
 */
#include "support/http_client_fixture.h"

#include <wirehub/http_feature_flags.h>
#include <wirehub/ssl_session_cache.h>

#include "vek/text/utf.h"

namespace wirehub::test {

vek::result_t Call::RequestCompleted(vek::result_t result, const AsyncHttpResponse* response) {
    ++m_callbacks;
    m_answer.result = result;
    // A response comes with success and only with it; after a failure status stays 0 and the
    // strings stay empty.
    EXPECT_EQ(response != nullptr, result == vek::kOk);
    if (!response)
        return vek::kOk;
    m_answer.status = response->statusCode;
    for (const auto& [name, value] : response->headers)
        m_answer.headers.append(name).append(": ").append(value).append("\n");
    m_answer.contentType = response->contentType;
    m_answer.redirectUrl = response->redirectUrl;
    m_answer.effectiveUrl = response->effectiveUrl;
    return vek::kOk;
}

Answer Call::Wait() {
    // The handle is null when Request gave none. That and a time-out both yield a default Answer,
    // with result kNotInitialized.
    if (!handle || handle->TimedWait(kPatienceMs) != vek::kOk) {
        ADD_FAILURE() << "The request did not end";
        return {};
    }
    EXPECT_EQ(m_callbacks, 1);
    // Holds the body only if Start was given no sink of its own; otherwise the body went to the
    // caller's.
    m_answer.body = sink->Content();
    return m_answer;
}

void SelectStack(host::Host& host, HttpStack stack) {
    const char* const probability = stack == HttpStack::kEngine ? "1" : "0";
    host.Flags().Set(features::kPplIsSupportedByProductFilter, "true");
    host.Flags().Set(features::kEnableHttp2ForPplInProduction, "true");
    host.Flags().Set(features::kUsePplInProduction, probability);
    host.Flags().Set(features::kDeprecatedFactoriesUsePplInProduction, probability);
}

HttpClientTest::HttpClientTest(HttpStack stack, vek::TraceLevel traceLevel) : host({.traceLevel = traceLevel}) {
    SelectStack(host, stack);
    factory = host.Create<IHttpClientFactory3>(kHttpFactorySelectorClassId);
    host.Locator()->Register<ISslSessionCache>(host.Create<ISslSessionCache>(kSslSessionCacheClassId));
    Trust(pki.root);
}

vek::objptr_t<IHttpClientAsync2> HttpClientTest::NewClient() {
    VEK_CHECK_RESULT(factory->CreateHttpClient(config, client.put()));
    return client;
}

vek::objptr_t<Call> HttpClientTest::Start(std::string_view url, HttpMethod method, vek::IIO* body, vek::IIO* sink) {
    // A later change to `config` needs a call of NewClient, since an existing client is used
    // again.
    if (!client)
        NewClient();
    auto call = vek::MakeObject<Call>();
    EXPECT_OK(
        client->Request(url, options, method, body, sink ? sink : call->sink.get(), call.get(), call->handle.put()));
    return call;
}

Answer HttpClientTest::Send(HttpMethod method, std::string_view url, std::string_view body) {
    // The temporary body lives to the end of the full expression, thus until Wait has returned.
    return Start(url, method, vek::MakeObject<vek::MemoryIo>(body).get())->Wait();
}

void HttpClientTest::Trust(const Certificate& root) {
    // config.caCertificates points to m_root, so both are members and not locals. A second call
    // replaces the first root.
    m_rootPem = root.Pem();
    m_root = {vek::AsBytes(m_rootPem), CertificateFormat::kPem};
    config.caCertificates = {&m_root, 1};
}

void HttpClientTest::PinTo(std::uint16_t port) {
    options.endpoint = {.address = vek::network::IpAddress::FromIpv4(0x7f000001), .port = port};
}

std::string Echo(const SeenRequest& request) {
    // A body after HEAD would be taken for the start of the next response on a kept connection. A
    // POST of "abc" gives "POSTabc".
    return Reply(200, request.method == "HEAD" ? "" : request.method + request.body, "Content-Type: text/echo\r\n");
}

void Stall(HttpConnection& connection) {
    connection.ReadRequest();
    connection.WaitForClose();
}

std::string Redirect(int status, const std::string& location) {
    return Reply(status, "moved", "Location: " + location + "\r\nX-Old: 1\r\n");
}

std::string LocalUrl(std::uint16_t port, std::string_view schemeAndHost) {
    return std::string(schemeAndHost) + ':' + std::to_string(port) + '/';
}

vek::wstring_t Wide(std::string_view text) {
    return vek::text::ToWide(text);
}

}  // namespace wirehub::test
