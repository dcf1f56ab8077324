#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace vek {

/// Values that outlast the process. Keys and values are any bytes. Called from any thread.
struct IKeyValueStorage : Interface<0xb40a643b> {
    /// kNotFound for a missing key.
    virtual result_t GetValue(bytes_view_t key, bytes_t& value) = 0;
    virtual result_t SetValue(bytes_view_t key, bytes_view_t value) = 0;

    /// kNotFound for a missing key.
    virtual result_t DeleteValue(bytes_view_t key) = 0;
};

}  // namespace vek
