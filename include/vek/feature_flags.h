#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace vek {

/// Named switches with which the host steers the module. Optional; called from any thread.
struct IFeatureFlags : Interface<0x9caa2097> {
    /// A failure means that the flag is switched off for this host.
    virtual result_t IsEnabled(string_view_t key) = 0;
    virtual result_t GetValue(string_view_t key, string_t& value) = 0;
};

}  // namespace vek
