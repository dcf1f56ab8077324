/*
 * Looks for NTLM's challenge and authenticate messages in a token and tests the flags in each one
 * found. A token with neither passes as not weak.
 */
#include "secure/ntlm_strength.h"

#include <boost/endian/conversion.hpp>

namespace wirehub::secure {
namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t kSign = 0x10;
constexpr std::uint32_t kSeal = 0x20;
constexpr std::uint32_t kExtendedSessionSecurity = 0x80000;
constexpr std::uint32_t kKeysOf128Bits = 0x20000000;
constexpr std::uint32_t kRequiredFlags = kSign | kSeal | kExtendedSessionSecurity | kKeysOf128Bits;

/// The messages in which the server and the client state what they have agreed to.
constexpr struct {
    // The sv suffix keeps the embedded zeros, giving 12 characters; a plain C string would end
    // after 7.
    vek::string_view_t start;
    std::size_t flagsOffset;
} kAgreements[] = {{"NTLMSSP\0\2\0\0\0"sv, 20}, {"NTLMSSP\0\3\0\0\0"sv, 60}};

}  // namespace

bool SettlesForWeakNtlm(vek::bytes_view_t token) noexcept {
    for (const auto& [start, flagsOffset] : kAgreements) {
        const std::size_t position = vek::AsText(token).find(start);
        if (position == start.npos)
            continue;
        const vek::bytes_view_t message = token.subspan(position);
        // A message too short to hold its flags counts as weak: the first kind needs 20 + 4 = 24
        // bytes. Flags of 0x20080010 lack kSeal and are weak too.
        if (message.size() < flagsOffset + sizeof(kRequiredFlags) ||
            (boost::endian::load_little_u32(&message[flagsOffset]) & kRequiredFlags) != kRequiredFlags)
            return true;
    }
    return false;
}

}  // namespace wirehub::secure
