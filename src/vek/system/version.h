#pragma once

#include <vek/containers.h>

namespace vek::system {

/// The feature level that the system is taken to have. It is a constant and has nothing to do with the kernel's number.
struct OsVersion {
    std::uint32_t major = 10;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
    std::uint32_t servicePackMajor = 0;
    std::uint32_t updateBuildRevision = 0;
};

OsVersion GetOsVersion() noexcept;

/// For tests of the paths that other feature levels take. Not safe while other threads read the version.
void SetOsVersion(const OsVersion& version) noexcept;

/// major << 24 | minor << 16 | build, where the build counts only for major 10.
std::uint32_t GetWindowsVersion() noexcept;

/// The module's product version: four numbers joined by dots.
string_view_t GetModuleVersionText() noexcept;

}  // namespace vek::system
