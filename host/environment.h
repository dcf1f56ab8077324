#pragma once

#include <vek/environment.h>
#include <vek/implements.h>

#include <filesystem>

namespace wirehub::host {

/// Expands "%Data%" and the variables of the process. A name without a value stays as it is written.
class Environment final : public vek::Implements<vek::IEnvironment> {
public:
    explicit Environment(std::filesystem::path dataDir) : m_dataDir(std::move(dataDir)) {}

    vek::result_t ExpandVariables(vek::wstring_view_t text, vek::wstring_t& expanded) override;

private:
    const std::filesystem::path m_dataDir;
};

}  // namespace wirehub::host
