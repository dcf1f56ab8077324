#include "http/curl/client/callback_wrappers.h"

#include <vek/implements.h>

#include "http/common/client_records.h"
#include "vek/error/guard.h"

namespace wirehub::http_client {
namespace {

using vek::network::MaskUrl;

AsyncHttpResponse MakeAsyncHttpResponse(const RequestCompletion& completion) {
    return {ToHeaderViews(completion.headers), completion.contentType, completion.statusCode, completion.redirectUrl,
            completion.effectiveUrl};
}

/// When the records cannot be made, that failure is what the callback hears of.
template <class Callback>
void Deliver(Callback& callback, const RequestCompletion& completion) {
    const RequestLog& log = completion.log;
    AsyncHttpResponse response;
    vek::result_t result = MapResultFor<Callback>(completion.result);
    if (result == vek::kOk)
        result = vek::Guard(log.tracer, kTag, [&] { response = MakeAsyncHttpResponse(completion); });
    if (result != vek::kOk) {
        TRACE_REQUEST(INFO, log) << " <- RequestCompleted " << ResultText(result) << " started";
        callback.RequestCompleted(result, nullptr);
        TRACE_REQUEST(INFO, log) << " <- RequestCompleted " << ResultText(result) << " ended";
        return;
    }
    TRACE_REQUEST(INFO, log) << " <- RequestCompleted started " << ResultText(result) << " : " << response.statusCode
                             << " redirectUrl : " << MaskUrl(response.redirectUrl)
                             << " effectiveUrl: " << MaskUrl(response.effectiveUrl);
    callback.RequestCompleted(result, &response);
    TRACE_REQUEST(INFO, log) << " <- RequestCompleted ended ";
}

void Deliver(IHttpRequestCallback& callback, const RequestCompletion& completion) {
    const RequestLog& log = completion.log;
    HttpRequestDescription description;
    HttpResponseInfo response;
    const vek::result_t result = vek::Guard(log.tracer, kTag, [&] {
        description = completion.request.Describe(completion.url);
        response = MakeHttpResponseInfo(completion);
        return MapResultFor<IHttpRequestCallback>(completion.result);
    });
    TRACE_REQUEST(INFO, log) << (result == vek::kOk ? " <- OnRequestCompleted " : " <- OnRequestFailed ")
                             << ResultText(result);
    if (result == vek::kOk)
        callback.OnRequestCompleted(description, response, result);
    else
        callback.OnRequestFailed(description, result);
}

template <class Callback>
class RequestCallbackWrapper final : public vek::Implements<IHttpRequestCompletionHandler> {
public:
    explicit RequestCallbackWrapper(Callback* callback) noexcept : m_callback(callback) {}

    void RequestCompleted(const RequestCompletion& completion) override { Deliver(*m_callback, completion); }

    void OnExtendedRequestInfo(const RequestCompletion& completion) override {
        if (const auto handler = vek::TryQueryInterface<IExtendedRequestInfoHandler>(m_callback.get())) {
            TRACE_REQUEST(INFO, completion.log) << " OnExtendedRequestInfo ";
            handler->OnExtendedRequestInfo(completion.connection);
        }
    }

private:
    const vek::objptr_t<Callback> m_callback;
};

}  // namespace

template <class Callback>
vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer* tracer, Callback* callback) {
    if (!callback)
        return nullptr;
    VEK_TRACE_DEBUG(tracer) << kTag << (std::is_same_v<Callback, IHttpRequestCallback> ? " AsyncHttp" : " ")
                            << "RequestCallbackWrapper for " << callback;
    return vek::MakeObject<RequestCallbackWrapper<Callback>>(callback);
}

template vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer*, IHttpRequestCallback*);
template vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer*, IAsyncHttpRequestCallback*);
template vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer*, IAsyncHttpRequestCallback2*);
template vek::objptr_t<IHttpRequestCompletionHandler> WrapCallback(vek::ITracer*, IAsyncHttpRequestCallback3*);

HttpResponseInfo MakeHttpResponseInfo(const RequestCompletion& completion) {
    return {completion.headers, vek::string_t(completion.contentType), completion.statusCode,
            vek::string_t(completion.serverAddress)};
}

}  // namespace wirehub::http_client
