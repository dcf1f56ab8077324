#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include "vek/trace/tracer_ref.h"

namespace vek {

namespace trace {
class Stream;
}  // namespace trace

/// A tracer that wants no level, for components that were given none.
ITracer* NullTracer() noexcept;

/// A tracer whose records start with the prefix of `parent`, if it has one, then `name` and a tab.
objptr_t<ITracer> MakePrefixedTracer(const objptr_t<ITracer>& parent, string_view_t name);
inline objptr_t<ITracer> MakePrefixedTracer(TracerRef parent, string_view_t name) {
    return MakePrefixedTracer(objptr_t<ITracer>(parent.get()), name);
}

/// `name`, a blank when there is a name, and the low 16 bits of the address: enough to tell instances apart.
/// With `MakePrefixedTracer`, for an object that lives long enough to trace through a tracer of its own.
string_t MakeInstanceTracerName(string_view_t name, const void* instance);

/// The prefix that `MakePrefixedTracer(parent, MakeInstanceTracerName({}, instance))` adds to a record, written into
/// the record itself: for an object made so often that two allocations for a tracer of its own would show, and whose
/// records must not allocate. Put it first in each record, after nothing but the parent's prefix.
struct InstanceName {
    const void* instance;
};

trace::Stream& operator<<(trace::Stream& stream, InstanceName name) noexcept;

}  // namespace vek
