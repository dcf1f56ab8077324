#pragma once

#include <cstdint>
#include <optional>

namespace vek::security {

/// The user and group as whom a thread opens files.
struct Token {
    std::uint32_t userId = 0;
    std::uint32_t groupId = 0;

    bool operator==(const Token&) const = default;
};

/// Whom to impersonate. Empty for a thread that acts as the process.
using SecurityContext = std::optional<Token>;

}  // namespace vek::security
