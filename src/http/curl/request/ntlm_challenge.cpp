#include "http/curl/request/ntlm_challenge.h"

#include <boost/endian/conversion.hpp>

#include <algorithm>
#include <array>

#include "vek/text/base64.h"

namespace wirehub::http_client {
namespace {

/// The head of a challenge message: signature, message type, target name (8 bytes), flags, server challenge.
constexpr std::array<std::uint8_t, 12> kChallengeStart = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0};
constexpr std::size_t kFlagsOffset = 20;
constexpr std::size_t kShortestChallenge = 32;
/// Where the length of the target information lies, in a challenge long enough for it to count.
constexpr std::size_t kTargetInfoLengthOffset = 40;
constexpr std::size_t kTargetInfoCountsFrom = 48;
/// libcurl 7.88 builds its answer in 1024 bytes. Where the target information leaves too little room for the rest of it
/// and the names, it fails the transfer and loses the memory of its NTLMv2 response. Servers send far less than this.
constexpr std::size_t kLongestTargetInfo = 512;
constexpr std::uint32_t kNegotiateTargetInfo = 0x00800000;
/// Extended session security, which libcurl 7.88 takes for the sign that the peer speaks NTLMv2.
constexpr std::uint32_t kNegotiateExtendedSessionSecurity = 0x00080000;

}  // namespace

bool IsAnsweredWithNtlmV2(vek::string_view_t token) noexcept {
    vek::bytes_t message;
    try {
        message = vek::text::DecodeBase64(token);
    } catch (...) {
        // Base64 that does not decode, or no memory for it.
        return false;
    }
    if (message.size() < kShortestChallenge ||
        !std::equal(kChallengeStart.begin(), kChallengeStart.end(), message.begin()))
        return false;
    const std::uint32_t flags = boost::endian::load_little_u32(&message[kFlagsOffset]);
    const std::size_t targetInfo =
        message.size() < kTargetInfoCountsFrom ? 0 : boost::endian::load_little_u16(&message[kTargetInfoLengthOffset]);
    constexpr std::uint32_t kNtlmV2 = kNegotiateTargetInfo | kNegotiateExtendedSessionSecurity;
    return (flags & kNtlmV2) == kNtlmV2 && targetInfo <= kLongestTargetInfo;
}

}  // namespace wirehub::http_client
