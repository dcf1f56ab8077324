#pragma once

#include <vek/guid.h>

// Linux has no GUIDs for these. They are derived from the interface's name, which outlasts a restart where its index
// and a wireless link's address do not.

namespace wirehub::netinfo {

vek::Guid AdapterIdOf(vek::string_view_t interfaceName) noexcept;
vek::Guid NetworkIdOf(vek::string_view_t interfaceName) noexcept;

}  // namespace wirehub::netinfo
