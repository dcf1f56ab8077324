#pragma once

#include "http/engine/http_client_base.h"
#include "http/service/engine/callback_proxy.h"
#include "http/service/engine/convert_client_config.h"
#include "http/service/engine/request_runner.h"

namespace wirehub::http_client {

/// A client of the engine behind the deprecated interfaces. Each request runs under the settings of the moment of its
/// start, over one pool of connections, which serves a request only with a connection made under the same trust.
/// Called from any thread; the last release cancels the requests and waits for their callbacks.
class HttpClientWrapperPplOldDeprecated final
    : public vek::Implements<IHttpClient, IHttpClientAcceptEncoding, IHttpClientRedirectProtocols,
                             IHttpClientCaCertificates, IHttpClientEncryption, IHttpClientCertificateHandler> {
public:
    /// The deprecated factories' configurations name no callbacks, certificates or OID, so none are taken from it.
    HttpClientWrapperPplOldDeprecated(ClientEnvironment environment, const HttpClientConfig& config);
    ~HttpClientWrapperPplOldDeprecated() override;

    vek::result_t SetProxySettings(const CurlProxyRecord& proxy) override;
    vek::result_t GetProxySettings(CurlProxyRecord& proxy) override;
    vek::result_t SetErrorHandler(IHttpErrorHandler* handler) override;
    vek::result_t SetKeepAlive(bool enabled, std::uint32_t idleMs) override;
    vek::result_t Request(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, HttpResponseInfo& response) override;
    vek::result_t RequestAsync(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                               vek::IIO* body, vek::IIO* sink, IHttpRequestCallback* callback,
                               IHttpRequestController** controller) override;

    vek::result_t SetAcceptEncoding(vek::string_view_t encodings) override;
    vek::result_t SetRedirectProtocols(std::uint32_t protocols) override;
    vek::result_t SetCaCertificateInfo(std::span<const vek::bytes_view_t> certificates) override;
    vek::result_t SetEncryptionInfo(std::span<const CipherSuite> cipherSuites) override;
    vek::result_t SetCertificateHandler(IHttpsCertificateHandler* handler) override;

private:
    using HandlerProxy = CallbackProxy<IHttpsCertificateHandler>;
    using ClientBase = std::shared_ptr<const http::engine::HttpClientBase>;

    /// All that can differ between the transport configurations of two requests.
    struct TransportSettings {
        CaCertificateList certificates;
        vek::vector_t<CipherSuite> cipherSuites;
        std::shared_ptr<HandlerProxy> certificateHandler;
        std::uint32_t redirectProtocols;

        bool operator==(const TransportSettings&) const = default;
    };

    struct Settings {
        TransportSettings transport;
        bool keepAlive = true;
        vek::string_t acceptEncoding;
    };

    template <class T>
    vek::result_t Store(T& setting, T value) noexcept;
    Settings CopySettings() const;

    http::engine::HttpRequestParameters DescribeRequest(vek::wstring_view_t url, const RequestOptions& options,
                                                        HttpMethod method, const Settings& settings) const;
    void ChooseTrust(TransportSettings& settings, vek::string_view_t url, vek::wstring_view_t caFile) const;
    ClientBase GetClientBase(TransportSettings settings);
    ClientBase MakeClientBase(const TransportSettings& settings);

    const ClientEnvironment m_environment;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const http::engine::HttpTransportConfig m_transportConfig;
    const std::optional<ProxySettings> m_customProxySettings;
    const std::shared_ptr<http::engine::ClientResources> m_resources;
    RequestRunner m_runner;

    mutable std::mutex m_mutex;  ///< Guards the two below.
    Settings m_settings;

    /// The last request's, for the next one with the same settings: it spares parsing the CAs again, and it is what
    /// lets a connection that a certificate handler has accepted be used again.
    std::pair<TransportSettings, ClientBase> m_lastClientBase;
};

}  // namespace wirehub::http_client
