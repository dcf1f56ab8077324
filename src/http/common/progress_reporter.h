#pragma once

#include <wirehub/http_types.h>

#include <functional>
#include <optional>

#include "vek/trace/stream.h"

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpProgressInfo& progress) noexcept;

namespace http {

using ProgressCallback = std::function<void(const HttpProgressInfo&)>;

/// Keeps the counters of one request and tells the callback, which may be empty, whenever they have changed.
/// Used on the request's thread only.
class HttpProgressReporter {
public:
    /// The tracer must outlive this object.
    HttpProgressReporter(vek::TracerRef tracer, ProgressCallback callback)
        : m_tracer(tracer), m_callback(std::move(callback)) {}

    void Reset() { Report(m_current, {}); }
    void SetBytesToSend(std::uint64_t total) { Report(m_current.bytesToSend, total); }
    void AddSentBytes(std::uint64_t count) { Report(m_current.bytesSent, m_current.bytesSent + count); }
    void SetBytesToReceive(std::uint64_t total) { Report(m_current.bytesToReceive, total); }
    void AddReceivedBytes(std::uint64_t count) { Report(m_current.bytesReceived, m_current.bytesReceived + count); }

private:
    template <class T>
    void Report(T& part, const T& value) {
        part = value;
        if (m_callback && m_current != m_lastReported)
            Notify();
    }

    void Notify();

    const vek::TracerRef m_tracer;
    const ProgressCallback m_callback;
    HttpProgressInfo m_current;
    std::optional<HttpProgressInfo> m_lastReported;
};

}  // namespace http
}  // namespace wirehub
