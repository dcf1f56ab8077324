#pragma once

#include <vek/allocator.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// The string of interfaces and records. It allocates through the AllocatorRef it was made with, by default on the
/// process heap. Narrow text is UTF-8 and wide text is UTF-16.
template <class Char>
using basic_string_t = std::basic_string<Char, std::char_traits<Char>, ContainerAllocator<Char>>;

using string_t = basic_string_t<char>;
using wstring_t = basic_string_t<char16_t>;
using string_view_t = std::string_view;
using wstring_view_t = std::u16string_view;

/// The array of interfaces and records; it allocates as basic_string_t does.
template <class T>
using vector_t = std::vector<T, ContainerAllocator<T>>;

using bytes_t = vector_t<std::uint8_t>;
using bytes_view_t = std::span<const std::uint8_t>;

inline bytes_view_t AsBytes(string_view_t text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline bytes_view_t AsBytes(wstring_view_t text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size() * sizeof(char16_t)};
}

inline string_view_t AsText(bytes_view_t bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline bytes_t ToBytes(bytes_view_t bytes, const AllocatorRef& allocator = {}) {
    return {bytes.begin(), bytes.end(), allocator};
}

}  // namespace vek
