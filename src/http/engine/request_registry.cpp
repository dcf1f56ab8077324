#include "http/engine/request_registry.h"

#include "http/engine/request/http_request_impl.h"
#include "vek/trace/trace.h"

namespace wirehub::http::engine {

RequestRegistry::Requests::iterator RequestRegistry::AddRequest(std::shared_ptr<HttpRequestImpl> request) {
    const std::lock_guard lock(m_mutex);
    return m_requests.insert(m_requests.end(), std::move(request));
}

void RequestRegistry::RemoveRequest(Requests::iterator entry) noexcept {
    const std::lock_guard lock(m_mutex);
    m_requests.erase(entry);
}

void RequestRegistry::CancelAllRequests(vek::ITracer* tracer, const tasks::Scheduler& scheduler) {
    std::unique_lock lock(m_mutex);
    const Requests remaining = m_requests;
    lock.unlock();
    if (remaining.empty())
        return;

    VEK_TRACE_WARNING(tracer) << "Remaining requests " << remaining.size();
    for (const std::shared_ptr<HttpRequestImpl>& request : remaining) {
        VEK_TRACE_WARNING(tracer) << "Waiting for " << request.get();
        request->CancelFromClient();
        if (!scheduler.IsCurrentThread())
            request->WaitUntilDone();
    }
}

}  // namespace wirehub::http::engine
