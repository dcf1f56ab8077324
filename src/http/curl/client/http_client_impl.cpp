#include "http/curl/client/http_client_impl.h"

#include "http/common/client_records.h"
#include "http/curl/client/callback_wrappers.h"
#include "http/curl/client/request_handles.h"
#include "http/curl/request/request_target.h"
#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/text/utf.h"

namespace wirehub::http_client {
namespace {

/// Keeps the outcome of a synchronous request.
struct ResponseCollector final : vek::Implements<IHttpRequestCompletionHandler> {
    void RequestCompleted(const RequestCompletion& completion) override {
        response = MakeHttpResponseInfo(completion);
        result = MapResultForCallback(completion.result);
    }

    void OnExtendedRequestInfo(const RequestCompletion&) override {}

    vek::result_t result = vek::kOutOfMemory;
    HttpResponseInfo response;
};

/// How long a synchronous request may take in all.
std::uint32_t TotalTimeout(const RequestOptions& options) noexcept {
    const std::uint64_t sum = std::uint64_t{options.ConnectionTimeOut} + options.RequestTimeOut;
    return sum == 0 ? vek::kInfinite : static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, vek::kInfinite));
}

/// The handle is made first: once the request has started, nothing may fail.
template <class Handle, class Interface>
void StartAsync(const vek::objptr_t<HttpAsyncOperationController>& request, Interface** out) {
    vek::objptr_t<Handle> handle = out ? vek::MakeObject<Handle>(request) : nullptr;
    request->StartAsync();
    if (out)
        *out = handle.detach();
}  // NOLINT(clang-analyzer-unix.Malloc): the caller owns the handle given through `out`

}  // namespace

HttpClientImpl::HttpClientImpl(const vek::ServiceLocatorHolder& host, ClientServices services, ClientSettings settings)
    : m_context{std::move(services), host, this}, m_settings(std::move(settings)) {
    VEK_TRACE_INFO(m_tracer) << kTag << "HttpClientImpl " << this << " factory " << m_context.factory.get();
}

HttpClientImpl::~HttpClientImpl() {
    VEK_TRACE_INFO(m_tracer) << kTag << "~HttpClientImpl " << this << " {";
    const auto requests = m_context.liveRequests.Snapshot();
    for (const auto& request : *requests) {
        request->Cancel();
        request->Wait();
    }
    VEK_TRACE_DEBUG(m_tracer) << kTag << "~HttpClientImpl " << this << " }";
}

vek::result_t HttpClientImpl::Request(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                                      vek::IIO* body, vek::IIO* sink, HttpResponseInfo& response) {
    return vek::Guard(m_tracer, kTag, [&] {
        const auto collector = vek::MakeObject<ResponseCollector>();
        CurlRequestParameters parameters = MakeDeprecatedRequest(url, options, method, body, sink);
        parameters.completionHandler = collector;
        const auto request = MakeRequest(std::move(parameters));
        request->Start();
        if (request->TimedWait(TotalTimeout(options)) == vek::kOperationTimeout) {
            request->Cancel();
            VEK_TRACE_NOTICE(m_tracer) << "Req " << request.get() << " timed out";
            request->Wait();
            return vek::kOperationTimeout;
        }
        if (vek::Succeeded(collector->result))
            response = std::move(collector->response);
        return collector->result;
    });
}

vek::result_t HttpClientImpl::RequestAsync(vek::wstring_view_t url, const RequestOptions& options, HttpMethod method,
                                           vek::IIO* body, vek::IIO* sink, IHttpRequestCallback* callback,
                                           IHttpRequestController** controller) {
    return vek::Guard(m_tracer, kTag, [&] {
        CurlRequestParameters parameters = MakeDeprecatedRequest(url, options, method, body, sink);
        parameters.completionHandler = WrapCallback(m_tracer, callback);
        StartAsync<DeprecatedRequestHandle>(MakeRequest(std::move(parameters)), controller);
    });
}

vek::result_t HttpClientImpl::Request(vek::string_view_t url, const HttpRequestOptions& options, HttpMethod method,
                                      vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                      IAsyncHttpRequestController** controller) {
    return StartCurrentRequest({url, options, method, body, sink, controller}, callback);
}

vek::result_t HttpClientImpl::Request(const vek::string_t& url, const vek::string_t& sni,
                                      const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                      vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                      IAsyncHttpRequestController** controller) {
    return StartCurrentRequest({url, options, method, body, sink, controller, sni}, callback);
}

vek::result_t HttpClientImpl::Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                      const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                      vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                      IAsyncHttpRequestController** controller) {
    return StartCurrentRequest({url, options, method, body, sink, controller, {}, ToIpEndpoint(endpoint)}, callback);
}

vek::result_t HttpClientImpl::Request2(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                       const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                       vek::IIO* sink, IAsyncHttpRequestCallback2* callback,
                                       IAsyncHttpRequestController** controller) {
    return StartCurrentRequest({url, options, method, body, sink, controller, {}, ToIpEndpoint(endpoint)}, callback);
}

vek::result_t HttpClientImpl::RequestToEndpoint(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                                const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                                vek::IIO* sink, IAsyncHttpRequestCallback* callback,
                                                IAsyncHttpRequestController** controller) {
    return Request(url, HttpRequestEndpoint{endpoint.address, endpoint.family, true}, options, method, body, sink,
                   callback, controller);
}

vek::result_t HttpClientImpl::Request(vek::string_view_t url, const HttpRequestEndpoint& endpoint,
                                      const HttpRequestOptions& options, HttpMethod method, vek::IIO* body,
                                      vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                                      IAsyncHttpRequestController** controller) {
    return StartCurrentRequest({url, options, method, body, sink, controller, {}, ToIpEndpoint(endpoint)}, callback);
}

vek::result_t HttpClientImpl::Request(vek::string_view_t url, const HttpRequestOptions2& options, HttpMethod method,
                                      vek::IIO* body, vek::IIO* sink, IAsyncHttpRequestCallback3* callback,
                                      IAsyncHttpRequestController** controller) {
    return StartCurrentRequest(
        {url, options, method, body, sink, controller, {}, options.endpoint, options.endpointFlags}, callback);
}

template <class Callback>
vek::result_t HttpClientImpl::StartCurrentRequest(const Call& call, Callback* callback) noexcept {
    return vek::Guard(m_tracer, kTag, [&] {
        CurlRequestParameters parameters = MakeCurrentRequest(call);
        parameters.completionHandler = WrapCallback(m_tracer, callback);
        StartAsync<CurrentRequestHandle>(MakeRequest(std::move(parameters)), call.controller);
    });
}

CurlRequestParameters HttpClientImpl::MakeCurrentRequest(const Call& call) const {
    CurlRequestParameters request = MakeRequestParameters(call.url, call.method, call.body, call.sink);
    VEK_REQUIRE(call.method <= HttpMethod::kHead, vek::kInvalidArgument, "Unknown request type ", call.method);
    const HttpRequestOptions& options = call.options;
    request.options = {ToHeaderItems(options.headers), options.connectTimeoutMs, options.requestTimeoutMs,
                       options.maxRedirects};
    request.login = ConvertRequestAuthorization(options.authorization);
    request.endpoint = call.endpoint;
    request.sni = call.sni;
    request.allowLocalSocket = true;
    if (!options.acceptEncoding.empty())
        request.settings.acceptEncoding = options.acceptEncoding;
    if (call.endpoint && (call.endpointFlags & kEndpointBypassesProxy))
        request.settings.customProxySettings.emplace();
    return request;
}

CurlRequestParameters HttpClientImpl::MakeDeprecatedRequest(vek::wstring_view_t url, const RequestOptions& options,
                                                            HttpMethod method, vek::IIO* body, vek::IIO* sink) const {
    vek::string_t narrowUrl;
    VEK_CHECK_RESULT(vek::text::ConvertUtf16ToUtf8(url, narrowUrl));
    CurlRequestParameters request = MakeRequestParameters(narrowUrl, method, body, sink);
    request.options = options;
    request.login = ConvertAuthorizationSettings(options.AuthorizationSettings);
    request.allowLocalSocket = true;
    request.settings.httpVersion = HttpProtocolVersion::kHttp11;
    request.settings.customProxySettings.reset();
    request.settings.useLocalSslSessionCache = false;
    return request;
}

CurlRequestParameters HttpClientImpl::MakeRequestParameters(vek::string_view_t url, HttpMethod method, vek::IIO* body,
                                                            vek::IIO* sink) const {
    if (!HasScheme(url, redirect_protocols::kAll)) {
        const std::size_t schemeEnd = url.find("://");
        VEK_TRACE_ERROR(m_tracer) << "Unsupported url scheme '" << url.substr(0, schemeEnd == url.npos ? 0 : schemeEnd)
                                  << "' url: " << vek::network::MaskUrl(url);
        VEK_THROW(vek::kInvalidArgument);
    }
    const std::lock_guard lock(m_settingsMutex);
    return {.settings = m_settings, .method = method, .url = vek::string_t(url), .body = body, .sink = sink};
}

vek::objptr_t<HttpAsyncOperationController> HttpClientImpl::MakeRequest(CurlRequestParameters parameters) {
    return vek::MakeObject<HttpAsyncOperationController>(m_context, std::move(parameters));
}

}  // namespace wirehub::http_client
