#pragma once

#include <cstdint>

/// The HTTP status codes on which the module acts.
namespace wirehub::http::status {

inline constexpr std::uint16_t kContinue = 100;
inline constexpr std::uint16_t kSwitchingProtocols = 101;
inline constexpr std::uint16_t kOk = 200;
inline constexpr std::uint16_t kNoContent = 204;
inline constexpr std::uint16_t kMovedPermanently = 301;
inline constexpr std::uint16_t kFound = 302;
inline constexpr std::uint16_t kNotModified = 304;
inline constexpr std::uint16_t kUseProxy = 305;
inline constexpr std::uint16_t kTemporaryRedirect = 307;
inline constexpr std::uint16_t kUnauthorized = 401;
inline constexpr std::uint16_t kForbidden = 403;
inline constexpr std::uint16_t kProxyAuthenticationRequired = 407;

/// A code of three digits outside these is no status.
constexpr bool IsValid(std::uint16_t code) noexcept {
    constexpr std::uint16_t kHighest = 599;
    return code >= kContinue && code <= kHighest;
}

/// Another head follows on the same exchange.
constexpr bool IsInterim(std::uint16_t code) noexcept {
    return code / 100 == 1 && code != kSwitchingProtocols;
}

constexpr bool IsSuccess(std::uint16_t code) noexcept {
    return code / 100 == 2;
}

constexpr bool IsSuccessOrRedirect(std::uint16_t code) noexcept {
    return IsSuccess(code) || code / 100 == 3;
}

constexpr bool IsError(std::uint16_t code) noexcept {
    return code / 100 == 4 || code / 100 == 5;
}

/// 303 and 308 are answers like any other.
constexpr bool IsFollowedRedirect(std::uint16_t code) noexcept {
    return code == kMovedPermanently || code == kFound || code == kTemporaryRedirect;
}

constexpr bool IsAboutProxy(std::uint16_t code) noexcept {
    return code == kUseProxy || code == kProxyAuthenticationRequired;
}

}  // namespace wirehub::http::status
