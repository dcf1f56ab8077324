/*
 * Queues reports under a mutex and drops the oldest when a 257th arrives, so memory stays bounded
 * even if nobody calls Take.
 */
#include "host/https_error_log.h"

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {

std::deque<HttpsErrors> HttpsErrorLog::Take() {
    const std::lock_guard lock(m_mutex);
    // The exchange leaves an empty queue behind, so each report is handed out once.
    return std::exchange(m_reports, {});
}

vek::result_t HttpsErrorLog::HttpsErrorOccurs(const HttpsErrors& errors) {
    return vek::Guard(vek::NullTracer(), [&] {
        const std::lock_guard lock(m_mutex);
        m_reports.push_back(errors);
        if (m_reports.size() > kCapacity)
            m_reports.pop_front();
    });
}

}  // namespace wirehub::host
