#pragma once

#include <vek/tracer.h>

#include <limits>

namespace vek {

/// The finest level of a tracer that does not say which levels it wants, and so decides each record itself.
inline constexpr TraceLevel kEveryTraceLevel = static_cast<TraceLevel>(std::numeric_limits<std::uint32_t>::max());

/// A tracer that is not owned, with the finest level that it wants: a record at a level that is off then costs a
/// comparison, not a call. For objects that trace often through a tracer that outlives them.
class TracerRef {
public:
    TracerRef() noexcept = default;

    /// Asks `tracer` once, through ITracerLevelFilter, which levels it wants; one that does not say decides each
    /// record.
    explicit TracerRef(ITracer* tracer) noexcept;

    ITracer* get() const noexcept { return m_tracer; }
    operator ITracer*() const noexcept { return m_tracer; }

    /// False when a record at `level` would certainly be refused.
    bool MayWant(TraceLevel level) const noexcept { return level <= m_finestLevel; }

private:
    ITracer* m_tracer = nullptr;
    TraceLevel m_finestLevel = kEveryTraceLevel;
};

}  // namespace vek
