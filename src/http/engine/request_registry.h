#pragma once

#include <list>
#include <memory>
#include <mutex>

#include "tasks/scheduler.h"

namespace wirehub::http::engine {

class HttpRequestImpl;

/// The running requests of a client. Safe from any thread.
class RequestRegistry {
public:
    using Requests = std::list<std::shared_ptr<HttpRequestImpl>>;

    Requests::iterator AddRequest(std::shared_ptr<HttpRequestImpl> request);
    void RemoveRequest(Requests::iterator entry) noexcept;

    /// Cancels each request and waits for its end. On the scheduler's thread, where they end, it only cancels.
    void CancelAllRequests(vek::ITracer* tracer, const tasks::Scheduler& scheduler);

private:
    std::mutex m_mutex;
    Requests m_requests;
};

}  // namespace wirehub::http::engine
