#include "http/service/engine/http_client_wrapper_ppl.h"

#include "http/common/content_decoder.h"
#include "http/common/headers.h"
#include "http/service/engine/async_request.h"
#include "http/service/engine/convert_client_config.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http_client {
namespace {

HttpAuthorizationKind ConvertAuthorizationKind(AuthorizationKind kind) {
    // clang-format off
    switch (kind) {
    case AuthorizationKind::kAny: return HttpAuthorizationKind::kAny;
    case AuthorizationKind::kBasic: return HttpAuthorizationKind::kBasic;
    case AuthorizationKind::kNtlm: return HttpAuthorizationKind::kNtlm;
    case AuthorizationKind::kNegotiate: return HttpAuthorizationKind::kNegotiate;
    default: VEK_THROW(vek::kNotSupported, "Unknown authorization kind ", kind);
    }
    // clang-format on
}

}  // namespace

HttpClientWrapperPpl::HttpClientWrapperPpl(ClientEnvironment environment, const HttpClientConfig& config)
    : m_environment(std::move(environment)),
      m_tracer(vek::MakePrefixedTracer(m_environment.tracer, "httpcli ppl")),
      m_customProxySettings(config.proxySettings),
      m_callbacks(m_tracer.get()),
      m_runner(m_environment, m_tracer.get()) {
    VEK_TRACE_INFO(m_tracer) << "HttpClientWrapperPpl " << this;
    m_client = CreateEngineClient(config);
}

HttpClientWrapperPpl::~HttpClientWrapperPpl() {
    VEK_TRACE_INFO(m_tracer) << "~HttpClientWrapperPpl {" << this;
    m_runner.CancelAndWaitOutstanding();
    m_callbacks.Detach();
    VEK_TRACE_INFO(m_tracer) << "~HttpClientWrapperPpl }" << this;
}

vek::objptr_t<http::engine::HttpClient> HttpClientWrapperPpl::CreateEngineClient(const HttpClientConfig& config) {
    vek::IServiceLocator* const locator = m_environment.locator.get();
    http::engine::HttpTransportConfig transport = ConvertClientConfig(m_environment, m_tracer.get(), config);

    CaCertificateList certificates(config.caCertificates);
    certificates.ReplaceCertificates(locator, m_tracer.get(), transport.serverAuthenticationStrategy);
    const std::vector<CertificateBlob> blobs = certificates.Blobs();
    transport.caCertificates = blobs;

    if (config.clientCertificateAuth)
        transport.clientCertificateAuth = config.clientCertificateAuth;
    else
        transport.clientCertificateRequest = config.clientCertificateRequest;
    m_callbacks.Install(locator, *m_environment.scheduler, config, transport);
    return vek::MakeObject<http::engine::HttpClient>(locator, *m_environment.scheduler, transport);
}

template <class Describe, class Callback>
vek::result_t HttpClientWrapperPpl::Start(Describe describe, vek::IIO* body, vek::IIO* sink, Callback* callback,
                                          IAsyncHttpRequestController** out) noexcept {
    const auto send = [this](Parameters parameters, const vek::CancellationToken& token) {
        return m_client->Request(std::move(parameters), token);
    };
    return vek::Guard(m_tracer, [&] {
        Parameters parameters = describe();
        auto controller = vek::MakeObject<AsyncHttpRequestController>(m_tracer.get(), parameters.url);
        m_runner.Start(std::make_shared<AsyncRequest<Callback>>(controller.get(), callback), std::move(parameters),
                       body, sink, send);
        if (out)
            *out = controller.detach();
        else
            VEK_TRACE_INFO(m_tracer) << "Client didnt want to control async operation";
    });
}

vek::result_t HttpClientWrapperPpl::Request(vek::string_view_t url, const HttpRequestOptions& options,
                                            HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                            IAsyncHttpRequestCallback* callback,
                                            IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithSni(url, {}, options, method); }, body, sink, callback, controller);
}

vek::result_t HttpClientWrapperPpl::Request(const vek::string_t& url, const vek::string_t& sni,
                                            const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                            vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                            IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithSni(url, sni, options, method); }, body, sink, callback, controller);
}

vek::result_t HttpClientWrapperPpl::Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                            const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                            vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                            IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithEndpoint(url, MakeRequestOptions2(options, endpoint), method); }, body, sink,
                 callback, controller);
}

vek::result_t HttpClientWrapperPpl::Request2(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                             const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                             vek::IIO* sink, IAsyncHttpRequestCallback2* callback,
                                             IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithEndpoint(url, MakeRequestOptions2(options, endpoint), method); }, body, sink,
                 callback, controller);
}

vek::result_t HttpClientWrapperPpl::Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                            const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                            vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                                            IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithEndpoint(url, MakeRequestOptions2(options, endpoint), method); }, body, sink,
                 callback, controller);
}

vek::result_t HttpClientWrapperPpl::Request(vek::string_view_t url, const HttpRequestOptions2& options,
                                            HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                            IAsyncHttpRequestCallback3* callback,
                                            IAsyncHttpRequestController** controller) {
    return Start([&] { return DescribeWithEndpoint(url, options, method); }, body, sink, callback, controller);
}

auto HttpClientWrapperPpl::DescribeWithSni(vek::string_view_t url, vek::string_view_t sni,
                                           const HttpRequestOptions& options, HttpMethod method) const -> Parameters {
    Parameters parameters = FillRequestParameters(url, options, method);
    parameters.sni = sni;
    parameters.hideCertificateCheckErrors = true;
    return parameters;
}

auto HttpClientWrapperPpl::DescribeWithEndpoint(vek::string_view_t url, const HttpRequestOptions2& options,
                                                HttpMethod method) const -> Parameters {
    Parameters parameters = FillRequestParameters(url, options, method);
    parameters.m_endpoint = options.endpoint;
    parameters.flags = options.endpointFlags;
    return parameters;
}

auto HttpClientWrapperPpl::FillRequestParameters(vek::string_view_t url, const HttpRequestOptions& options,
                                                 HttpMethod method) const -> Parameters {
    VEK_REQUIRE(!HttpMethodToText(method).empty(), vek::kNotSupported, "Unknown request type ", method);
    Parameters parameters =
        MakeRequestParameters(url, method, options.connectTimeoutMs, options.requestTimeoutMs, options.maxRedirects);
    parameters.customProxySettings = m_customProxySettings;
    if (options.authorization.kind != AuthorizationKind::kNone)
        parameters.httpAuthorization = EncryptLogin(options.authorization);
    parameters.headers = ToHeaderItems(options.headers);
    if (!options.acceptEncoding.empty())
        http::AddHeader(parameters.headers, http::header::kAcceptEncoding, options.acceptEncoding);
    parameters.useContentDecoders = http::ContentDecodersFor(options.acceptEncoding);
    return parameters;
}

http::engine::HttpAuthorization HttpClientWrapperPpl::EncryptLogin(const HttpRequestAuthorization& login) const {
    vek::IMemoryCryptor* const cryptor = m_environment.memoryCryptor.get();
    VEK_REQUIRE(cryptor, vek::kNotSupported, "A login needs the host's memory cryptor");
    http::engine::HttpAuthorization encrypted{.kind = ConvertAuthorizationKind(login.kind)};
    VEK_CHECK_RESULT(cryptor->Encrypt(encrypted.encryptedUserName, vek::AsBytes(login.userName)));
    VEK_CHECK_RESULT(cryptor->Encrypt(encrypted.encryptedPassword, vek::AsBytes(login.password)));
    return encrypted;
}

}  // namespace wirehub::http_client
