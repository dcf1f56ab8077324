/*
 * Keeps flags as strings in one map behind one mutex, so a flag set on one thread can be asked for
 * on another.
 */
#include "host/feature_flags.h"

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {

void FeatureFlags::Set(std::string_view key, std::string_view value) {
    const std::lock_guard lock(m_mutex);
    m_values[std::string(key)] = value;
}

vek::result_t FeatureFlags::IsEnabled(vek::string_view_t key) {
    const std::lock_guard lock(m_mutex);
    // Only the key's presence counts: a flag set to "0" or to an empty string is enabled too.
    return m_values.contains(key) ? vek::kOk : vek::kNotFound;
}

vek::result_t FeatureFlags::GetValue(vek::string_view_t key, vek::string_t& value) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return vek::kNotFound;
    // The copy may have to allocate, so it runs under the guard, which returns a failure as a
    // result.
    return vek::Guard(vek::NullTracer(), [&] { value = found->second; });
}

}  // namespace wirehub::host
