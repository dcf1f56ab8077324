#pragma once

#include <exception>

#include "vek/trace/stream.h"

/// One trace record as one statement; the operands are not evaluated when the tracer does not want the level:
///
///     VEK_TRACE_INFO(m_tracer) << "httpcli\tconnected to " << endpoint;
///
/// The tracer is an `ITracer*`, an `objptr_t<ITracer>` or a `TracerRef`, and may be null.
#define VEK_TRACE(tracer, level)                                                                      \
    for (auto vekRecord = ::vek::trace::RecordHolder::Open(tracer, level); vekRecord; vekRecord = {}) \
    ::vek::trace::detail::Statement(vekRecord).Begin()

#define VEK_TRACE_ERROR(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kError)
#define VEK_TRACE_WARNING(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kWarning)
#define VEK_TRACE_NOTICE(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kNotice)
#define VEK_TRACE_INFO(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kInfo)
#define VEK_TRACE_DEBUG(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kDebug)
#define VEK_TRACE_VERBOSE(tracer) VEK_TRACE(tracer, ::vek::TraceLevel::kVerbose)

namespace vek::trace::detail {

/// Commits its record at the end of the statement, unless an operand threw.
class Statement {
public:
    explicit Statement(RecordHolder& holder) noexcept : m_stream(holder) {}

    ~Statement() {
        if (std::uncaught_exceptions() == m_exceptions)
            m_stream.Commit();
    }

    Stream& Begin() noexcept { return m_stream; }

private:
    Stream m_stream;
    const int m_exceptions = std::uncaught_exceptions();
};

}  // namespace vek::trace::detail
