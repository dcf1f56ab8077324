#pragma once

#include <vek/object.h>

namespace vek {

/// Tells an object that its host is about to release it. Only older hosts call it.
struct IShutdown : Interface<0xfe614bf3> {
    virtual result_t Shutdown() = 0;
};

}  // namespace vek
