#include "cli/resolve.h"

#include <wirehub/dns_resolver.h>

#include <iostream>

#include "host/host.h"
#include "vek/network/address_text.h"
#include "vek/text/utf.h"

namespace wirehub::cli {

void RunResolve(std::string_view subject) {
    const host::Host host;
    if (vek::network::ParseIpAddress(subject)) {
        const dns::ReverseLookupOptions options{.decodeIdn = true};
        dns::HostNames names;
        VEK_CHECK_RESULT(host.Create<dns::IReverseLookuper>(dns::kReverseLookuperClassId)
                             ->Lookup(vek::string_t(subject), &options, names),
                         subject);
        for (const vek::wstring_t& name : names)
            std::cout << vek::text::Utf16ToUtf8(name) << '\n';
    } else {
        dns::AddressTexts addresses;
        VEK_CHECK_RESULT(host.Create<dns::IForwardResolver>(dns::kForwardResolverClassId)
                             ->Resolve(vek::text::Utf8ToUtf16(subject), nullptr, addresses),
                         subject);
        for (const vek::string_t& address : addresses)
            std::cout << address << '\n';
    }
}

}  // namespace wirehub::cli
