#pragma once

#include <vek/feature_flags.h>
#include <vek/implements.h>

#include <map>
#include <mutex>
#include <string>

namespace wirehub::host {

/// A table of flags. A flag is enabled once it has a value.
class FeatureFlags final : public vek::Implements<vek::IFeatureFlags> {
public:
    void Set(std::string_view key, std::string_view value);

    vek::result_t IsEnabled(vek::string_view_t key) override;
    vek::result_t GetValue(vek::string_view_t key, vek::string_t& value) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_values;
};

}  // namespace wirehub::host
