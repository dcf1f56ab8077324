#pragma once

#include <vek/containers.h>

#include <algorithm>
#include <array>

namespace vek::text {

/// A terminated text of at most 65 characters that needs no heap. What does not fit is cut off.
class FixedText65 {
public:
    void append(const char* first, const char* last) noexcept {
        m_length += string_view_t(first, last).copy(&m_characters[m_length], kCapacity - m_length);
    }

    void append(string_view_t text) noexcept { append(text.begin(), text.end()); }

    const char* c_str() const noexcept { return m_characters.data(); }
    string_view_t View() const noexcept { return {m_characters.data(), m_length}; }
    operator string_view_t() const noexcept { return View(); }

private:
    static constexpr std::size_t kCapacity = 65;

    std::array<char, kCapacity + 1> m_characters{};
    std::size_t m_length = 0;
};

}  // namespace vek::text
