/*
 * Translates centre frequencies into channel numbers by searching a table of channel runs, and
 * uses this to fill in a current channel that the beacon did not give. CompleteCurrentChannel
 * belongs after the parse of the beacon, since it relies on the two channels that the parser
 * writes.
 */
#include "netinfo/wlan/channels.h"

#include "vek/trace/trace.h"

namespace wirehub::netinfo {
namespace {

constexpr std::uint32_t kChannelSpacing = 5;
constexpr std::uint32_t kKilohertzPerMegahertz = 1000;

/// Every `step`th channel from `first` to `last`, with channel 0 at `base` MHz.
struct ChannelRun {
    // Channel 1 is at 2407 + 5 = 2412. Channel 14 lies off that grid and has its own base: 2414 +
    // 70 = 2484.
    std::uint32_t base;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step = 1;
};

constexpr ChannelRun kChannels[] = {
    {2407, 1, 13},       {2414, 14, 14},      {5000, 7, 9},        {5000, 11, 12},
    {5000, 16, 16},      {5000, 32, 64, 2},   {5000, 68, 68},      {5000, 96, 96},
    {5000, 100, 128, 2}, {5000, 132, 144, 2}, {5000, 149, 177, 2}, {5000, 180, 180},
    {5000, 182, 184},    {5000, 187, 189},    {5000, 192, 196, 4}, {5950, 1, 233, 4},
};

}  // namespace

// No run contains 0, so it is free to mean that nothing matched. The number does not tell the
// band: 2412 and 5955 both give 1.
std::uint8_t ChannelOfFrequency(std::uint32_t megahertz) noexcept {
    for (const ChannelRun& run : kChannels) {
        for (std::uint32_t channel = run.first; channel <= run.last; channel += run.step) {
            if (run.base + kChannelSpacing * channel == megahertz)
                return static_cast<std::uint8_t>(channel);
        }
    }
    return 0;
}

void CompleteCurrentChannel(vek::ITracer* tracer, WlanAccessPointInfo& info) noexcept {
    if (info.currentChannel || info.centerFrequency == 0)
        return;
    const std::uint32_t frequency = info.centerFrequency / kKilohertzPerMegahertz;
    const std::uint8_t channel = ChannelOfFrequency(frequency);
    // An absent primary channel differs from any number, so this returns only when an announced
    // one agrees with the frequency; currentChannel then stays empty.
    if (info.primaryChannel == channel)
        return;

    if (!info.primaryChannel) {
        VEK_TRACE_INFO(tracer) << "WlanInfoProvider: currentChannel was not found. assign it from frequency "
                               << frequency << " : " << channel;
        info.currentChannel = channel;
    } else if (channel == 0) {
        VEK_TRACE_WARNING(tracer) << "WlanInfoProvider: primary channel #" << *info.primaryChannel
                                  << " could not fit frequency " << frequency
                                  << ". And can't guess what currentChannel should be";
    } else {
        VEK_TRACE_WARNING(tracer) << "WlanInfoProvider: primary channel #" << *info.primaryChannel
                                  << " does not fit frequency " << frequency
                                  << " - guess that currentChannel should be #" << channel;
        info.currentChannel = channel;
    }
}

}  // namespace wirehub::netinfo
