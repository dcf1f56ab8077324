#include "cli/resolve.h"

#include <wirehub/dns_resolver.h>

#include <iostream>

#include "cli/printable.h"
#include "host/host.h"
#include "url/host_name.h"
#include "vek/network/address_text.h"
#include "vek/text/utf.h"

namespace wirehub::cli {
namespace {

/// The most that DNS carries, in the form that is looked up, without the final dot of the root.
constexpr std::size_t kLongestName = 253;
constexpr std::size_t kLongestLabel = 63;

/// A name that no lookup can find is refused before it is asked for. It is measured in the form that the resolver
/// looks up, which it makes with the same conversion.
vek::wstring_t ReadName(std::string_view subject) {
    vek::wstring_t name;
    VEK_REQUIRE(vek::Succeeded(vek::text::ConvertUtf8ToUtf16(subject, name)), vek::kInvalidArgument, Printable(subject),
                ": the name is not UTF-8");
    vek::wstring_t ascii = name;
    // The resolver says itself why it cannot convert a name.
    if (!url_normalizer::IsAscii(ascii) && vek::Failed(url_normalizer::ConvertHostToAscii(ascii)))
        return name;

    vek::wstring_view_t rest = ascii;
    if (rest.ends_with(u'.'))
        rest.remove_suffix(1);
    VEK_REQUIRE(rest.size() <= kLongestName, vek::kInvalidArgument, Printable(subject), ": the name is longer than ",
                kLongestName, " bytes");
    for (std::size_t start = 0; start <= rest.size();) {
        const std::size_t end = std::min(rest.find(u'.', start), rest.size());
        VEK_REQUIRE(end - start <= kLongestLabel, vek::kInvalidArgument, Printable(subject),
                    ": a label is longer than ", kLongestLabel, " bytes");
        start = end + 1;
    }
    return name;
}

}  // namespace

void RunResolve(std::string_view subject) {
    const host::Host host;
    if (vek::network::ParseIpAddress(subject)) {
        const dns::ReverseLookupOptions options{.decodeIdn = true};
        dns::HostNames names;
        VEK_CHECK_RESULT(host.Create<dns::IReverseLookuper>(dns::kReverseLookuperClassId)
                             ->Lookup(vek::string_t(subject), &options, names),
                         subject);
        for (const vek::wstring_t& name : names)
            // The answer is the DNS server's, and a decoded international name may hold anything.
            std::cout << Printable(vek::text::Utf16ToUtf8(name)) << '\n';
    } else {
        dns::AddressTexts addresses;
        VEK_CHECK_RESULT(host.Create<dns::IForwardResolver>(dns::kForwardResolverClassId)
                             ->Resolve(ReadName(subject), nullptr, addresses),
                         Printable(subject));
        for (const vek::string_t& address : addresses)
            std::cout << address << '\n';
    }
}

}  // namespace wirehub::cli
