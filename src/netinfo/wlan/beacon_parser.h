#pragma once

#include <vek/implements.h>
#include <vek/tracer.h>
#include <wirehub/wlan_info.h>

namespace wirehub::netinfo {

/// Reads what an access point says about its radio. It keeps no state between frames.
class WiFiBeaconParser final : public vek::Implements<IWiFiBeaconParser> {
public:
    explicit WiFiBeaconParser(vek::objptr_t<vek::ITracer> tracer) noexcept : m_tracer(std::move(tracer)) {}

    vek::result_t ParseBeaconFrame(vek::bytes_view_t frame, bool hasHeader, WlanAccessPointInfo& info) override;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
};

}  // namespace wirehub::netinfo
