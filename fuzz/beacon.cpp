#include "fuzz.h"
#include "netinfo/wlan/beacon_parser.h"
#include "netinfo/wlan/security_elements.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    const std::uint8_t choice = TakeByte(input);
    const bool hasHeader = (choice & 1) != 0;
    const bool privacy = (choice & 2) != 0;
    WlanAccessPointInfo info;
    vek::MakeObject<netinfo::WiFiBeaconParser>(Tracer())->ParseBeaconFrame(input, hasHeader, info);
    // The same bytes, read as elements alone whether or not the parser above took a header off them.
    netinfo::ReadSecurity(netinfo::InformationElements(input), privacy);
}
