#pragma once

#include <vek/containers.h>

#include <array>
#include <optional>

namespace wirehub::crypto {

using Md5 = std::array<std::uint8_t, 16>;

/// The MD5 digest of RFC 1321. It keeps a text out of a record, and protects nothing. Empty when the crypto module
/// offers no MD5, as one built for FIPS alone.
std::optional<Md5> Md5Digest(vek::bytes_view_t bytes) noexcept;

}  // namespace wirehub::crypto
