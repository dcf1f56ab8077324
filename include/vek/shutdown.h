#pragma once

#include <vek/object.h>

namespace vek {

/// Tells an object that its host is about to release it. Only older hosts call it. Called from any thread.
struct IShutdown : Interface<0xfe614bf3> {
    /// Neither stops nor waits for running work, which ends with the object's release. The module's objects give kOk.
    virtual result_t Shutdown() = 0;
};

}  // namespace vek
