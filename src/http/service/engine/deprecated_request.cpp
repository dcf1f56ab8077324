#include "http/service/engine/deprecated_request.h"

#include "http/common/client_records.h"
#include "vek/error/guard.h"
#include "vek/network/address_text.h"
#include "vek/network/mask_url.h"
#include "vek/text/utf.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {

using http::engine::HttpResponse;

AsyncHttpRequestControllerDeprecated::AsyncHttpRequestControllerDeprecated(vek::ITracer* tracer, vek::string_view_t url)
    : m_state(tracer, this, url) {
    VEK_TRACE_INFO(m_state.tracerRef) << "AsyncHttpRequestControllerDeprecated ";
}

AsyncHttpRequestControllerDeprecated::~AsyncHttpRequestControllerDeprecated() {
    VEK_TRACE_INFO(m_state.tracerRef) << "~AsyncHttpRequestControllerDeprecated ";
}

vek::result_t AsyncHttpRequestControllerDeprecated::GetRequestProgress(HttpRequestProgress& progress) {
    progress = ToRequestProgress(m_state.GetProgress());
    return vek::kOk;
}

void AsyncHttpRequestControllerDeprecated::StoreOutcome(vek::result_t result, const HttpResponse* response) {
    const std::lock_guard lock(m_mutex);
    if (response) {
        m_redirectUrl = response->redirectUrl;
        m_effectiveUrl = response->effectiveUrl;
    }
    m_result = result;
}

vek::result_t AsyncHttpRequestControllerDeprecated::GetUrl(const char* operation, const vek::string_t& stored,
                                                           vek::string_t& url) const noexcept {
    const std::lock_guard lock(m_mutex);
    VEK_TRACE_INFO(m_state.tracerRef) << "-> " << operation << ' ' << vek::network::MaskUrl(stored);
    return vek::Failed(m_result) ? vek::kInvalidState : vek::Guard(m_state.tracer, [&] { url = stored; });
}

AsyncHttpRequestControllerCtx::AsyncHttpRequestControllerCtx(vek::ITracer* tracer, vek::string_view_t url,
                                                             HttpMethod method, IHttpRequestCallback* callback)
    : m_tracer(tracer), m_description{vek::text::Utf8ToUtf16(url), method}, m_callback(callback) {
    VEK_TRACE_INFO(m_tracer) << "AsyncHttpRequestControllerCtx " << this;
    m_controller = vek::MakeObject<AsyncHttpRequestControllerDeprecated>(tracer, url);
}

AsyncHttpRequestControllerCtx::~AsyncHttpRequestControllerCtx() {
    VEK_TRACE_INFO(m_tracer) << "~AsyncHttpRequestControllerCtx " << this;
}

vek::result_t AsyncHttpRequestControllerCtx::Settle(vek::result_t result, const HttpResponse* response) {
    result = MapResultForCallback2(result);
    m_controller->StoreOutcome(result, response);
    return result;
}

void AsyncHttpRequestControllerCtx::CallBack(vek::result_t result, const HttpResponse* response) {
    if (!response) {
        std::exchange(m_callback, {})->OnRequestFailed(m_description, result);
        return;
    }
    const HttpResponseInfo info{
        .HeaderFields = response->headers,
        .DataContentType = vek::string_t(FindContentType(response->headers)),
        .StatusCode = response->statusCode,
        .ServerAddress = vek::string_t(vek::network::FormatIpEndpoint(response->serverEndpoint).View()),
    };
    std::exchange(m_callback, {})->OnRequestCompleted(m_description, info, vek::kOk);
}

}  // namespace wirehub::http_client
