#include "vek/trace/tracer_ref.h"

#include <vek/object.h>
#include <vek/tracer_level_filter.h>

namespace vek {

TracerRef::TracerRef(ITracer* tracer) noexcept : m_tracer(tracer) {
    if (const auto filter = TryQueryInterface<ITracerLevelFilter>(tracer))
        m_finestLevel = filter->GetFinestLevel();
}

}  // namespace vek
