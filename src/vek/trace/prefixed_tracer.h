#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

namespace vek {

/// A tracer that wants no level, for components that were given none.
ITracer* NullTracer() noexcept;

/// A tracer whose records start with the prefix of `parent`, if it has one, then `name` and a tab.
objptr_t<ITracer> MakePrefixedTracer(const objptr_t<ITracer>& parent, string_view_t name);

/// `name`, a blank when there is a name, and the low 16 bits of the address: enough to tell instances apart.
string_t MakeInstanceTracerName(string_view_t name, const void* instance);

}  // namespace vek
