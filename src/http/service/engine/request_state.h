#pragma once

#include <vek/cancellation.h>
#include <vek/tracer.h>

#include "http/engine/request_parameters.h"
#include "vek/sync/event.h"
#include "vek/system/stopwatch.h"
#include "vek/trace/tracer_ref.h"

namespace wirehub::http_client {

/// The progress of a request: written on the I/O thread, read on any.
class HttpProgressInfoHolder {
public:
    void Set(const HttpProgressInfo& progress) {
        const std::lock_guard lock(m_mutex);
        m_progress = progress;
    }

    HttpProgressInfo Get() const {
        const std::lock_guard lock(m_mutex);
        return m_progress;
    }

private:
    mutable std::mutex m_mutex;
    HttpProgressInfo m_progress;
};

/// What the controllers of both client generations know of their request, and do with it. Safe from any thread.
class RequestState {
public:
    RequestState(vek::ITracer* clientTracer, const void* controller, vek::string_view_t url);

    vek::result_t Wait();
    vek::result_t TimedWait(std::uint32_t milliseconds);
    vek::result_t Cancel();
    HttpProgressInfo GetProgress() const;

    const vek::objptr_t<vek::ITracer> tracer;
    /// The same tracer, for the records of each request, at levels that are mostly off.
    const vek::TracerRef tracerRef;
    const vek::string_t url;
    const vek::system::Stopwatch created;
    const std::shared_ptr<HttpProgressInfoHolder> progress = std::make_shared<HttpProgressInfoHolder>();
    const vek::CancellationSource cancellation;

    /// Set when the callback has returned and has been released.
    vek::Event done;
};

}  // namespace wirehub::http_client
