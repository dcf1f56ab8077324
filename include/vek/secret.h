#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

/// Overwrites memory with zeros in a way that the optimiser keeps.
inline void SecureZero(void* memory, std::size_t size) noexcept {
    if (size != 0)
        ::explicit_bzero(memory, size);
}

namespace detail {

/// The process heap, with every block wiped whole before it is freed.
template <class T>
struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }

    void deallocate(T* block, std::size_t count) noexcept {
        SecureZero(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    bool operator==(const WipingAllocator&) const noexcept = default;
};

/// A string for passwords and tokens: it leaves no character behind when it grows or goes.
template <class Char>
class BasicCompactString : public std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>> {
    using Base = std::basic_string<Char, std::char_traits<Char>, WipingAllocator<Char>>;

public:
    using Base::Base;
    using Base::operator=;

    BasicCompactString() noexcept = default;
    BasicCompactString(const BasicCompactString&) = default;
    BasicCompactString(BasicCompactString&&) noexcept = default;
    BasicCompactString& operator=(const BasicCompactString&) = default;
    BasicCompactString& operator=(BasicCompactString&&) noexcept = default;
    ~BasicCompactString() { WipeAndFree(); }

    void WipeAndFree() noexcept {
        // Shrinking frees the heap buffer through the allocator and brings the inline one back into reach.
        this->clear();
        this->shrink_to_fit();
        SecureZero(this->data(), this->capacity() * sizeof(Char));
    }
};

using CompactString = BasicCompactString<char>;
using CompactString16 = BasicCompactString<char16_t>;

}  // namespace detail

using detail::CompactString;
using detail::CompactString16;

/// Key material, wiped when it is freed.
using SecretBytes = std::vector<std::uint8_t, detail::WipingAllocator<std::uint8_t>>;

}  // namespace vek
