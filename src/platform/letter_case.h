#pragma once

#include <span>

namespace platform {

/// Lower-cases each unit by the rules of C.UTF-8, whatever locale the process has chosen.
void ToLowerCase(std::span<char16_t> units) noexcept;

}  // namespace platform
