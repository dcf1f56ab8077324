#pragma once

#include <vek/containers.h>

#include <array>

namespace wirehub::http {

/// The digest of RFC 1321. It keeps paths out of the statistics, and protects nothing.
std::array<std::uint8_t, 16> Md5Digest(vek::bytes_view_t bytes) noexcept;

}  // namespace wirehub::http
