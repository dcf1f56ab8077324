/*
 * Wraps a file descriptor so that one object at a time is in charge of closing it: moving leaves
 * the source at -1, which counts as empty and makes Close do nothing.
 */
#pragma once

#include <utility>

#include "platform/os_error.h"

namespace platform {

/// Owns a file descriptor.
class Descriptor {
public:
    Descriptor() noexcept = default;
    explicit Descriptor(int number) noexcept : m_number(number) {}
    Descriptor(Descriptor&& other) noexcept : m_number(std::exchange(other.m_number, kNone)) {}
    ~Descriptor() { Close(); }

    // The old number leaves in `other`, whose destructor closes it.
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(m_number, other.m_number);
        return *this;
    }

    OsError Close() noexcept;

    int Get() const noexcept { return m_number; }
    explicit operator bool() const noexcept { return m_number != kNone; }

private:
    static constexpr int kNone = -1;

    int m_number = kNone;
};

}  // namespace platform
