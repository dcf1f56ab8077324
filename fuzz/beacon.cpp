#include "fuzz.h"
#include "netinfo/wlan/beacon_parser.h"
#include "netinfo/wlan/security_elements.h"

void wirehub::fuzz::Run(vek::bytes_view_t input) {
    const bool hasHeader = (TakeByte(input) & 1) != 0;
    WlanAccessPointInfo info;
    vek::MakeObject<netinfo::WiFiBeaconParser>(Tracer())->ParseBeaconFrame(input, hasHeader, info);
    netinfo::ReadSecurity(netinfo::InformationElements(input), hasHeader);
}
