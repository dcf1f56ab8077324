#pragma once

#include <wirehub/http_result.h>

#include "vek/network/mask_url.h"
#include "vek/trace/trace.h"

namespace wirehub::http_client {

/// What every trace of the client starts with, and the context of its exceptions.
inline constexpr const char* kTag = "httpcli\t";

inline vek::trace::ResultCodeText ResultText(vek::result_t result) noexcept {
    return {result, HttpResultCodeToText};
}

/// Names a request in traces.
struct RequestLog {
    vek::ITracer* tracer;
    const void* request;

    friend vek::trace::Stream& operator<<(vek::trace::Stream& stream, const RequestLog& log) noexcept {
        return stream << kTag << "Req " << log.request;
    }
};

}  // namespace wirehub::http_client

/// A trace record about the request of a RequestLog: `TRACE_REQUEST(INFO, m_log) << " was redirected";`
#define TRACE_REQUEST(level, log) VEK_TRACE_##level((log).tracer) << (log)
