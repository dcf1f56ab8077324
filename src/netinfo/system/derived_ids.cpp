/*
 * Hashes an interface name and then a fixed suffix with FNV-1a and takes the 128-bit result as a
 * GUID, so that one name gives the same ids in every run.
 */
#include "netinfo/system/derived_ids.h"

#include <bit>

namespace wirehub::netinfo {
namespace {

using uint128_t = unsigned __int128;

// The 128-bit FNV-1a hash.
constexpr uint128_t kOffsetBasis = uint128_t{0x6c62272e07bb0142} << 64 | 0x62b821756295c58d;
constexpr uint128_t kPrime = uint128_t{1} << 88 | 0x13b;

// The kind is hashed after the name, which gives one interface two different ids.
vek::Guid Derive(vek::string_view_t name, vek::string_view_t kind) noexcept {
    uint128_t hash = kOffsetBasis;
    for (const vek::string_view_t part : {name, kind}) {
        for (const std::uint8_t byte : vek::AsBytes(part))
            hash = (hash ^ byte) * kPrime;
    }
    return std::bit_cast<vek::Guid>(hash);
}

}  // namespace

vek::Guid AdapterIdOf(vek::string_view_t interfaceName) noexcept {
    return Derive(interfaceName, "/adapter");
}

vek::Guid NetworkIdOf(vek::string_view_t interfaceName) noexcept {
    return Derive(interfaceName, "/network");
}

}  // namespace wirehub::netinfo
