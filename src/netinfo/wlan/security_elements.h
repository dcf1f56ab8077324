#pragma once

#include <wirehub/wlan_info.h>

#include "netinfo/wlan/information_elements.h"

namespace wirehub::netinfo {

struct WlanSecurity {
    WlanAuthentication authentication;
    WlanCipher cipher;
};

/// The strongest security that an access point offers. `privacy` is the bit of its capability field.
WlanSecurity ReadSecurity(const InformationElements& elements, bool privacy) noexcept;

}  // namespace wirehub::netinfo
