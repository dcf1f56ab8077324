/*
 * Decides whether a host counts as local. The host is resolved first, and one local address among
 * the results is enough. Each address is compared with the fixed private ranges, then with the
 * prefixes of the machine's adapters, or with the IPv4 address table when the adapters cannot be
 * enumerated. A host that does not resolve, or not in time, is not local. Every decision is
 * traced.
 */
#include "proxy/address_detector.h"

#include <algorithm>

#include "proxy/system/name_lookup.h"
#include "proxy/trace_tags.h"
#include "vek/network/address_text.h"
#include "vek/text/utf.h"
#include "vek/trace/trace.h"

namespace wirehub::proxy {
namespace {

using vek::network::IpAddress;
using vek::network::uint128_t;

// IPv4 values are in host byte order, the first octet highest: 0x7f000001 is 127.0.0.1.
constexpr std::uint32_t kAnyIpv4 = 0;
constexpr std::uint32_t kNoIpv4 = 0xffffffff;
constexpr IpAddress kLoopbackIpv4 = IpAddress::FromIpv4(0x7f000001);
constexpr IpAddress kLoopbackIpv6 = IpAddress::FromIpv6(uint128_t{1});
constexpr IpAddress kUnspecifiedIpv6 = IpAddress::FromIpv6(uint128_t{0});

constexpr Network kPrivateNetworks[] = {
    {IpAddress::FromIpv4(0x0a000000), 0xff000000},                          // 10.0.0.0/8
    {IpAddress::FromIpv4(0xac100000), 0xfff00000},                          // 172.16.0.0/12
    {IpAddress::FromIpv4(0xc0a80000), 0xffff0000},                          // 192.168.0.0/16
    {IpAddress::FromIpv6(uint128_t{0xfc} << 120), uint128_t{0xfe} << 120},  // fc00::/7
};

// Wraps an address so that the trace shows its family too. It holds a reference, so use it only
// within the statement that creates it.
struct Traced {
    const IpAddress& address;
};

vek::trace::Stream& operator<<(vek::trace::Stream& stream, Traced traced) noexcept {
    return stream << (traced.address.IsIpv4() ? "ipv4 [" : "ipv6 [") << traced.address << ']';
}

const char* FamilyName(const IpAddress& address) noexcept {
    return address.IsIpv4() ? "IPv4" : "IPv6";
}

}  // namespace

bool AddressDetector::IsLocalAddress(vek::wstring_view_t host) const {
    return HasLocalAddress(host, LookUpHost(vek::text::Utf16ToUtf8(host)));
}

bool AddressDetector::IsLocalAddress(vek::wstring_view_t host, const vek::CancellationToken& token,
                                     std::uint32_t timeoutMs) const {
    // No value means that the lookup was given up, which is traced apart from an empty list, the
    // sign of a name that did not resolve.
    if (const auto addresses = LookUpHost(vek::text::Utf16ToUtf8(host), token, timeoutMs))
        return HasLocalAddress(host, *addresses);
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "gave up resolving " << host;
    return false;
}

bool AddressDetector::HasLocalAddress(vek::wstring_view_t host, const std::vector<IpAddress>& addresses) const {
    if (addresses.empty()) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "can't resolve address " << host;
        return false;
    }
    // The adapters are read anew for each call, so a changed network configuration counts at once,
    // and one reading serves all addresses of the host.
    LocalNetworks networks;
    const bool enumerated = ReadAdapterPrefixes(networks) == platform::OsError::kSuccess;
    if (!enumerated)
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "can't enumerate local adapters";

    // The private ranges come first and need no adapter data, so they still count when the
    // enumeration has failed. The search stops at the first local address, and later ones leave no
    // trace.
    const bool local = std::ranges::any_of(addresses, [&](const IpAddress& address) {
        return IsPrivateAddress(address) ||
               (enumerated ? IsInAdapterPrefixes(address, networks) : IsInAddressTable(address));
    });
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << "AddressDetector IsLocalAddress '" << host << "' considered "
                             << (local ? "local" : "not local");
    return local;
}

bool AddressDetector::IsPrivateAddress(const IpAddress& address) const {
    if (std::ranges::none_of(kPrivateNetworks, [&](const Network& network) { return network.Contains(address); }))
        return false;
    VEK_TRACE_INFO(m_tracer) << kDetectorTag << Traced{address} << " private " << FamilyName(address) << " address";
    return true;
}

bool AddressDetector::IsInAdapterPrefixes(const IpAddress& address, const LocalNetworks& networks) const {
    if (address == kLoopbackIpv4 || address == kLoopbackIpv6) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << Traced{address} << " loopback " << FamilyName(address)
                                 << " address";
        return true;
    }
    // Refused before the networks are searched, so that no prefix can make it local.
    if (address == kUnspecifiedIpv6) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << Traced{address} << " unspecified IPv6 address";
        return false;
    }
    for (const auto& [adapter, network] : networks) {
        if (network.Contains(address)) {
            VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "address " << Traced{address} << " belongs to '" << adapter
                                      << "' adapter network area " << Traced{network.address};
            return true;
        }
    }
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << Traced{address}
                              << " belongs to no network connected to local adapters";
    return false;
}

// The fallback without adapter prefixes. It knows IPv4 alone, so here an IPv6 address is never
// local.
bool AddressDetector::IsInAddressTable(const IpAddress& address) const {
    if (!address.IsIpv4())
        return false;
    // Serves for addresses and masks alike: all bits clear or all bits set is refused.
    const auto isUsable = [](std::uint32_t value) { return value != kAnyIpv4 && value != kNoIpv4; };
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "IsLocalAddress(" << address.ToIpv4() << ')';
    if (!isUsable(address.ToIpv4())) {
        VEK_TRACE_INFO(m_tracer) << kDetectorTag << "IsLocalAddress: INADDR_ANY or INADDR_NONE address.";
        return false;
    }
    LocalNetworks table;
    // A table that cannot be read and one that is empty both lead to "not local", but are traced
    // as different errors.
    if (const platform::OsError error = ReadAddressTable(table); error != platform::OsError::kSuccess) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "error obtaining IP addresses table(last error " << error << ')';
        return false;
    }
    if (table.empty()) {
        VEK_TRACE_ERROR(m_tracer) << kDetectorTag << "addresses table is empty";
        return false;
    }
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "IsLocalAddress: Passing through local addresses table...";
    for (std::size_t row = 0; row < table.size(); ++row) {
        const Network& network = table[row].network;
        const std::uint32_t own = network.address.ToIpv4();
        // An IPv4 mask lies in the low 32 bits of the wider field, so nothing is lost.
        const auto mask = static_cast<std::uint32_t>(network.mask);
        VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "IsLocalAddress: " << row << ") addr=" << own << ", mask=" << mask;
        // Rows with an unusable address or mask are skipped. A mask of 0 would otherwise take in
        // every IPv4 address, and one of 0xffffffff describes a single host, not a network.
        if (isUsable(own) && isUsable(mask) && network.Contains(address)) {
            VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << "belongs to local network connected to adapter " << own
                                      << " mask " << mask;
            return true;
        }
    }
    VEK_TRACE_DEBUG(m_tracer) << kDetectorTag << Traced{address}
                              << " belongs to no network connected to local adapters";
    return false;
}

}  // namespace wirehub::proxy
