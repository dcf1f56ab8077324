#include "http/service/engine/request_state.h"

#include "vek/trace/prefixed_tracer.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {

RequestState::RequestState(vek::ITracer* clientTracer, const void* controller, vek::string_view_t requestUrl)
    : tracer(vek::MakePrefixedTracer(clientTracer, vek::MakeInstanceTracerName("req", controller))),
      tracerRef(tracer.get()),
      url(requestUrl) {}

vek::result_t RequestState::Wait() {
    VEK_TRACE_INFO(tracerRef) << "-> Wait()";
    const vek::result_t result = done.Wait();
    VEK_TRACE_INFO(tracerRef) << "Wait result " << vek::trace::ResultCodeText{result};
    return result == vek::kOk ? vek::kOk : vek::kOperationTimeout;
}

vek::result_t RequestState::TimedWait(std::uint32_t milliseconds) {
    VEK_TRACE_INFO(tracerRef) << "-> TimedWait " << milliseconds;
    const vek::result_t result = done.Wait(milliseconds);
    VEK_TRACE_INFO(tracerRef) << "Timed Wait result " << vek::trace::ResultCodeText{result};
    return result == vek::kOk ? vek::kOk : vek::kOperationTimeout;
}

vek::result_t RequestState::Cancel() {
    VEK_TRACE_INFO(tracerRef) << "-> Cancel ";
    cancellation.RequestCancel();
    return vek::kOk;
}

HttpProgressInfo RequestState::GetProgress() const {
    const HttpProgressInfo now = progress->Get();
    VEK_TRACE_INFO(tracerRef) << "-> GetRequestProgress download: " << now.bytesReceived << '/' << now.bytesToReceive
                              << "; upload: " << now.bytesSent << '/' << now.bytesToSend;
    return now;
}

}  // namespace wirehub::http_client
