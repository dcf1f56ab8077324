#pragma once

#include <vek/tracer.h>
#include <wirehub/wlan_info.h>

namespace wirehub::netinfo {

/// The channel whose centre is at this many MHz, or 0.
std::uint8_t ChannelOfFrequency(std::uint32_t megahertz) noexcept;

/// Takes the current channel from the frequency, for an access point that does not announce it.
void CompleteCurrentChannel(vek::ITracer* tracer, WlanAccessPointInfo& info) noexcept;

}  // namespace wirehub::netinfo
