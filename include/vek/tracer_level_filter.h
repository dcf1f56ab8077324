#pragma once

#include <vek/tracer.h>

namespace vek {

/// Tells which levels a tracer wants at all, so that the module asks it for no record that it would refuse. Optional,
/// on the object that implements ITracer; the answer holds for the tracer's whole life.
struct ITracerLevelFilter : Interface<0x5e7a1c3d> {
    /// GetMessageBuffer refuses every level above this one.
    virtual TraceLevel GetFinestLevel() const noexcept = 0;
};

}  // namespace vek
