#pragma once

#include "http/engine/http_client.h"
#include "http/service/engine/host_callbacks.h"
#include "http/service/engine/request_runner.h"

namespace wirehub::http_client {

/// A client of the engine behind the current interfaces. Its configuration never changes. Called from any thread;
/// the last release cancels the requests and waits for their callbacks.
class HttpClientWrapperPpl final : public vek::Implements<IHttpClientAsync, IHttpClientAsyncWithEndpoint,
                                                          IHttpClientAsync2, IHttpClientAsyncWithSni> {
public:
    HttpClientWrapperPpl(ClientEnvironment environment, const HttpClientConfig& config);
    ~HttpClientWrapperPpl() override;

    vek::result_t Request(vek::string_view_t url, const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                          IAsyncHttpRequestController** controller) override;
    vek::result_t Request(const vek::string_t& url, const vek::string_t& sni, const HttpRequestOptions& options,
                          HttpMethod method, vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                          IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                          const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                          IAsyncHttpRequestCallback* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t Request2(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                           const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                           IAsyncHttpRequestCallback2* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                          const HttpRequestOptions& options, HttpMethod method, vek::IIO* body, vek::IIO* sink,
                          IAsyncHttpRequestCallback3* callback, IAsyncHttpRequestController** controller) override;
    vek::result_t Request(vek::string_view_t url, const HttpRequestOptions2& options, HttpMethod method, vek::IIO* body,
                          vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                          IAsyncHttpRequestController** controller) override;

    vek::result_t RequestToEndpoint(vek::string_view_t, const HttpRequestEndpoint&, const HttpRequestOptions&,
                                    HttpMethod, vek::IIO*, vek::IIO*, IAsyncHttpRequestCallback*,
                                    IAsyncHttpRequestController**) override {
        return vek::kNotImplemented;
    }

private:
    using Parameters = http::engine::HttpRequestParameters;

    vek::objptr_t<http::engine::HttpClient> CreateEngineClient(const HttpClientConfig& config);

    Parameters FillRequestParameters(vek::string_view_t url, const HttpRequestOptions& options,
                                     HttpMethod method) const;
    Parameters DescribeWithSni(vek::string_view_t url, vek::string_view_t sni, const HttpRequestOptions& options,
                               HttpMethod method) const;
    Parameters DescribeWithEndpoint(vek::string_view_t url, const HttpRequestOptions2& options,
                                    HttpMethod method) const;
    http::engine::HttpAuthorization EncryptLogin(const HttpRequestAuthorization& login) const;

    /// `describe` gives the parameters, or throws.
    template <class Describe, class Callback>
    vek::result_t Start(Describe describe, vek::IIO* body, vek::IIO* sink, Callback* callback,
                        IAsyncHttpRequestController** out) noexcept;

    const ClientEnvironment m_environment;
    const vek::objptr_t<vek::ITracer> m_tracer;
    const std::optional<ProxySettings> m_customProxySettings;
    HostCallbacks m_callbacks;
    RequestRunner m_runner;
    vek::objptr_t<http::engine::HttpClient> m_client;
};

}  // namespace wirehub::http_client
