#include "vek/system/version.h"

namespace vek::system {
namespace {

constinit OsVersion g_osVersion;

}  // namespace

OsVersion GetOsVersion() noexcept {
    return g_osVersion;
}

void SetOsVersion(const OsVersion& version) noexcept {
    g_osVersion = version;
}

std::uint32_t GetWindowsVersion() noexcept {
    return g_osVersion.major << 24 | g_osVersion.minor << 16 | (g_osVersion.major == 10 ? g_osVersion.build : 0);
}

string_view_t GetModuleVersionText() noexcept {
    return WIREHUB_VERSION;
}

}  // namespace vek::system
