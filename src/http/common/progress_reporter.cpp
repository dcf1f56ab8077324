#include "http/common/progress_reporter.h"

#include "vek/trace/trace.h"

namespace wirehub {
namespace {

std::uint64_t Percent(std::uint64_t current, std::uint64_t total) noexcept {
    return total == 0 ? 0 : static_cast<std::uint64_t>(static_cast<float>(current) / static_cast<float>(total) * 100);
}

}  // namespace

vek::trace::Stream& operator<<(vek::trace::Stream& stream, const HttpProgressInfo& progress) noexcept {
    return stream << "(cur/tot): " << progress.bytesSent << '/' << progress.bytesToSend << " sent ( "
                  << Percent(progress.bytesSent, progress.bytesToSend) << "%), " << progress.bytesReceived << '/'
                  << progress.bytesToReceive << " rcvd (" << Percent(progress.bytesReceived, progress.bytesToReceive)
                  << "%)";
}

void http::HttpProgressReporter::Notify() {
    VEK_TRACE_DEBUG(m_tracer) << "progress " << m_current;
    m_callback(m_current);
    m_lastReported = m_current;
}

}  // namespace wirehub
