#include "http/service/engine/http_client_wrapper_ppl_old.h"

#include "http/common/headers.h"
#include "http/common/request_url.h"
#include "http/engine/client_resources.h"
#include "http/service/engine/deprecated_request.h"
#include "http/service/engine/host_callbacks.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/io/file_io.h"
#include "vek/text/utf.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::http_client {
namespace {

using http::engine::HttpRequestParameters;

/// The callback of a request whose caller waits for it.
class WaitingProxy final : public vek::Implements<IHttpRequestCallback> {
public:
    explicit WaitingProxy(vek::ITracer* tracer) noexcept : m_tracer(tracer) {}

    vek::result_t OnRequestCompleted(const HttpRequestDescription&, const HttpResponseInfo& response,
                                     vek::result_t) override {
        VEK_TRACE_INFO(m_tracer) << "<-OnRequestCompleted";
        return m_result = vek::Guard(m_tracer, [&] { m_response = response; });
    }

    vek::result_t OnRequestFailed(const HttpRequestDescription&, vek::result_t result) override {
        VEK_TRACE_INFO(m_tracer) << "<-OnRequestFailed";
        m_result = result;
        return vek::kOk;
    }

    vek::result_t TakeOutcome(HttpResponseInfo& response) {
        if (vek::Succeeded(m_result))
            response = std::move(m_response);
        return m_result;
    }

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    vek::result_t m_result = vek::kNotInitialized;
    HttpResponseInfo m_response;
};

}  // namespace

HttpClientWrapperPplOldDeprecated::HttpClientWrapperPplOldDeprecated(ClientEnvironment environment,
                                                                     const HttpClientConfig& config)
    : m_environment(std::move(environment)),
      m_tracer(vek::MakePrefixedTracer(m_environment.tracer, "httpcli v0 ppl")),
      m_transportConfig(ConvertClientConfig(m_environment, m_tracer.get(), config)),
      m_customProxySettings(config.proxySettings),
      m_resources(
          std::make_shared<http::engine::ClientResources>(m_tracer.get(), *m_environment.scheduler, m_transportConfig)),
      m_runner(m_environment, m_tracer.get()),
      m_settings{{.cipherSuites = m_transportConfig.cypherSuites,
                  .redirectProtocols = m_transportConfig.supportedRedirectProtocols}} {
    VEK_TRACE_INFO(m_tracer) << "HttpClientWrapperPplOldDeprecated " << this;
    if (!vek::TryGetInterface<proxy_settings_provider::IProxySettingsProvider>(m_environment.locator.get()))
        VEK_TRACE_INFO(m_tracer) << "proxy_settings_provider::IProxySettingsProvider is not available";
}

HttpClientWrapperPplOldDeprecated::~HttpClientWrapperPplOldDeprecated() {
    VEK_TRACE_INFO(m_tracer) << "~HttpClientWrapperPplOldDeprecated { " << this;
    m_runner.CancelAndWaitOutstanding();
    m_resources->Shutdown();
    if (m_settings.transport.certificateHandler)
        m_settings.transport.certificateHandler->Detach();
    VEK_TRACE_INFO(m_tracer) << "~HttpClientWrapperPplOldDeprecated } " << this;
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetProxySettings(const CurlProxyRecord&) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetProxySettings ";
    return vek::kInvalidState;
}

vek::result_t HttpClientWrapperPplOldDeprecated::GetProxySettings(CurlProxyRecord&) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> GetProxySettings ";
    return vek::kInvalidState;
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetErrorHandler(IHttpErrorHandler* handler) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetErrorHandler " << handler;
    return vek::kInvalidState;
}

// The old value, which may be an object of the host, goes after the lock has been released.
template <class T>
vek::result_t HttpClientWrapperPplOldDeprecated::Store(T& setting, T value) noexcept {
    const std::lock_guard lock(m_mutex);
    std::swap(setting, value);
    return vek::kOk;
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetKeepAlive(bool enabled, std::uint32_t idleMs) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetKeepAlive " << enabled << " : " << idleMs;
    return Store(m_settings.keepAlive, enabled);
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetAcceptEncoding(vek::string_view_t encodings) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetAcceptEncoding " << encodings;
    return vek::Guard(m_tracer, [&] { Store(m_settings.acceptEncoding, vek::string_t(encodings)); });
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetRedirectProtocols(std::uint32_t protocols) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetRedirectProtocols " << protocols;
    return Store(m_settings.transport.redirectProtocols, protocols);
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetCaCertificateInfo(std::span<const vek::bytes_view_t> certificates) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetCaCertificateInfo " << certificates.size();
    return vek::Guard(m_tracer, [&] {
        CaCertificateList copies;
        for (const vek::bytes_view_t der : certificates)
            copies.Add(vek::ToBytes(der), CertificateFormat::kDer);
        Store(m_settings.transport.certificates, std::move(copies));
    });
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetEncryptionInfo " << cipherSuites.size();
    return vek::Guard(m_tracer, [&] {
        Store(m_settings.transport.cipherSuites, {cipherSuites.begin(), cipherSuites.end()});
    });
}

vek::result_t HttpClientWrapperPplOldDeprecated::SetCertificateHandler(IHttpsCertificateHandler* handler) {
    VEK_TRACE_INFO(m_tracer) << "httpcli\t-> SetCertificateHandler " << handler;
    return vek::Guard(m_tracer, [&] {
        Store(m_settings.transport.certificateHandler, handler ? std::make_shared<HandlerProxy>(handler) : nullptr);
        Store(m_lastClientBase, {});
    });
}

auto HttpClientWrapperPplOldDeprecated::CopySettings() const -> Settings {
    const std::lock_guard lock(m_mutex);
    return m_settings;
}

vek::result_t HttpClientWrapperPplOldDeprecated::Request(vek::wstring_view_t url, const RequestOptions& options,
                                                         HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                                         HttpResponseInfo& response) {
    return vek::Guard(m_tracer, [&] {
        const auto waiting = vek::MakeObject<WaitingProxy>(m_tracer.get());
        vek::objptr_t<IHttpRequestController> controller;
        VEK_CHECK_RESULT(RequestAsync(url, options, method, body, sink, waiting.get(), controller.put()));
        VEK_CHECK_RESULT(controller->Wait());
        return waiting->TakeOutcome(response);
    });
}

vek::result_t HttpClientWrapperPplOldDeprecated::RequestAsync(vek::wstring_view_t url, const RequestOptions& options,
                                                              HttpMethod method, vek::IIO* body, vek::IIO* sink,
                                                              IHttpRequestCallback* callback,
                                                              IHttpRequestController** controller) {
    return vek::Guard(m_tracer, [&] {
        Settings settings = CopySettings();
        HttpRequestParameters parameters = DescribeRequest(url, options, method, settings);
        ChooseTrust(settings.transport, parameters.url, options.SslCerificatesFile);
        const ClientBase base = GetClientBase(std::move(settings.transport));
        const auto request =
            std::make_shared<AsyncHttpRequestControllerCtx>(m_tracer.get(), parameters.url, method, callback);
        m_runner.Start(request, std::move(parameters), body, sink,
                       [&](HttpRequestParameters sent, const vek::CancellationToken& token) {
                           return base->Request(std::move(sent), token);
                       });
        if (controller)
            *controller = request->Controller().detach();
        else
            VEK_TRACE_INFO(m_tracer) << "Client didnt want to control async operation";
    });
}

HttpRequestParameters HttpClientWrapperPplOldDeprecated::DescribeRequest(vek::wstring_view_t url,
                                                                         const RequestOptions& options,
                                                                         HttpMethod method,
                                                                         const Settings& settings) const {
    vek::string_t narrowUrl;
    VEK_CHECK_RESULT(vek::text::ConvertUtf16ToUtf8(url, narrowUrl));
    VEK_REQUIRE(!HttpMethodToText(method).empty(), vek::kInvalidArgument, "Unknown request type ", method);
    HttpRequestParameters parameters = MakeRequestParameters(narrowUrl, method, options.ConnectionTimeOut,
                                                             options.RequestTimeOut, options.MaximumRedirectsCount);
    parameters.hideCertificateCheckErrors = true;
    parameters.keepAlive = settings.keepAlive;
    parameters.customProxySettings = m_customProxySettings;
    parameters.headers = options.HeaderFields;
    if (!settings.acceptEncoding.empty())
        http::AddHeader(parameters.headers, http::header::kAcceptEncoding, settings.acceptEncoding);
    return parameters;
}

// A plain request gets its CAs too, because a redirect may take it to TLS.
void HttpClientWrapperPplOldDeprecated::ChooseTrust(TransportSettings& settings, vek::string_view_t url,
                                                    vek::wstring_view_t caFile) const {
    if (!settings.certificates.IsEmpty()) {
        VEK_TRACE_INFO(m_tracer) << "Use DER certificates from certificate controller";
    } else if (!caFile.empty()) {
        VEK_TRACE_INFO(m_tracer) << "Read PEM from file " << caFile;
        try {
            settings.certificates.Add(vek::system::ReadWholeFile(vek::text::Utf16ToUtf8(caFile)),
                                      CertificateFormat::kPem);
        } catch (const vek::ResultCodeException&) {
            if (http::IsHttps(vek::network::ParseUrl(url).scheme))
                throw;
            // It can do without the file for as long as it stays plain.
            settings.redirectProtocols &= ~redirect_protocols::kHttps;
        }
    }
    settings.certificates.ReplaceCertificates(m_environment.locator.get(), m_tracer.get(),
                                              m_transportConfig.serverAuthenticationStrategy);
}

auto HttpClientWrapperPplOldDeprecated::GetClientBase(TransportSettings settings) -> ClientBase {
    if (const std::lock_guard lock(m_mutex); m_lastClientBase.second && m_lastClientBase.first == settings)
        return m_lastClientBase.second;
    ClientBase base = MakeClientBase(settings);
    Store(m_lastClientBase, {std::move(settings), base});
    return base;
}

auto HttpClientWrapperPplOldDeprecated::MakeClientBase(const TransportSettings& settings) -> ClientBase {
    http::engine::HttpTransportConfig config = m_transportConfig;
    config.cypherSuites = settings.cipherSuites;
    config.supportedRedirectProtocols = settings.redirectProtocols;
    const std::vector<CertificateBlob> blobs = settings.certificates.Blobs();
    config.caCertificates = blobs;
    if (!blobs.empty())
        config.serverAuthenticationStrategy = ServerAuthenticationStrategy::kUseCaCertificates;
    if (settings.certificateHandler)
        config.certificatesHandler = MakeCertificatesHandler(m_tracer.get(), this, settings.certificateHandler);
    return std::make_shared<const http::engine::HttpClientBase>(m_environment.locator.get(), m_tracer.get(), config,
                                                                m_resources);
}

}  // namespace wirehub::http_client
