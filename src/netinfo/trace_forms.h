#pragma once

#include <vek/guid.h>
#include <wirehub/network_category.h>
#include <wirehub/wlan_info.h>

#include "platform/os_error.h"
#include "vek/trace/trace.h"

namespace wirehub {

vek::trace::Stream& operator<<(vek::trace::Stream& stream, NetworkCategory category) noexcept;

/// What is not printable is escaped: anybody in radio range chooses these bytes.
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const WlanSsid& ssid) noexcept;
vek::trace::Stream& operator<<(vek::trace::Stream& stream, const WlanNetworkInfo& network);
vek::trace::Stream& operator<<(vek::trace::Stream& stream, std::span<const WlanNetworkInfo> networks);

namespace netinfo {

/// A GUID in braces.
vek::string_t Braced(const vek::Guid& id);

/// The number of a system error and its text.
vek::string_t SystemErrorText(platform::OsError error);

/// The names of the bits that are set in `value`, in parentheses.
vek::string_t BitNames(std::uint32_t value, std::initializer_list<std::pair<std::uint32_t, const char*>> names);

}  // namespace netinfo
}  // namespace wirehub
