#include "vek/trace/stream.h"

#include <algorithm>
#include <cstdio>

#include "vek/text/utf.h"

namespace vek::trace {
namespace {

constexpr string_view_t kNull = "(null)";
constexpr std::uint32_t kResultDigits = 8;

}  // namespace

void Stream::Commit() noexcept {
    if (m_holder)
        m_holder.m_tracer->CommitMessage(std::exchange(m_holder.m_buffer, nullptr), m_length);
}

char* Stream::Reserve(std::size_t size) noexcept {
    constexpr std::uint64_t kLargestRecord = std::numeric_limits<std::uint32_t>::max();
    if (!m_holder || size > kLargestRecord - m_length)
        return nullptr;

    const auto needed = static_cast<std::uint32_t>(m_length + size);
    if (needed > m_capacity) {
        const auto capacity =
            static_cast<std::uint32_t>(std::clamp<std::uint64_t>(2ull * m_capacity, needed, kLargestRecord));
        if (m_holder.m_tracer->GetMessageBuffer(TraceLevel::kGrow, &m_holder.m_buffer, capacity) != kOk || !m_holder) {
            m_length = m_capacity = 0;
            return nullptr;
        }
        m_capacity = capacity;
    }
    return m_holder.m_buffer + std::exchange(m_length, needed);
}

Stream& Stream::operator<<(string_view_t text) noexcept {
    if (char* room = Reserve(text.size()))
        std::ranges::copy(text, room);
    return *this;
}

Stream& Stream::operator<<(wstring_view_t text) noexcept {
    for (char32_t codePoint = 0; !text.empty();) {
        text.remove_prefix(text::DecodeUtf16(text, codePoint));
        // A lone surrogate has no UTF-8 form, and a record must stay valid UTF-8.
        *this << (text::IsSurrogate(codePoint) ? "?" : text::EncodeUtf8(codePoint).View());
    }
    return *this;
}

Stream& Stream::operator<<(const char* text) noexcept {
    return *this << (text ? string_view_t(text) : kNull);
}

Stream& Stream::operator<<(const char16_t* text) noexcept {
    return text ? *this << wstring_view_t(text) : *this << kNull;
}

Stream& Stream::operator<<(const void* address) noexcept {
    return *this << Hex(reinterpret_cast<std::uintptr_t>(address));
}

Stream& Stream::operator<<(double number) noexcept {
    char text[128];
    std::snprintf(text, sizeof(text), "%f", number);
    return *this << text;
}

Stream& Stream::operator<<(Base base) noexcept {
    m_base = base;
    return *this;
}

Stream& Stream::operator<<(Hex number) noexcept {
    return (*this << "0x").WriteUnsigned(number.value, Base::kHex, number.digits);
}

Stream& Stream::operator<<(HexBytes range) noexcept {
    *this << "0x";
    for (const std::uint8_t byte : range.bytes)
        WriteUnsigned(byte, Base::kHex, 2);
    return *this;
}

Stream& Stream::operator<<(ResultCodeText result) noexcept {
    *this << Hex(result.code, kResultDigits);
    const string_view_t text = result.describe ? result.describe(result.code) : string_view_t();
    return text.empty() ? *this : *this << " (" << text << ")";
}

Stream& Stream::WriteUnsigned(std::uint64_t value, Base base, std::uint32_t digits) noexcept {
    return *this << text::Formatted{value, {.width = digits, .base = static_cast<std::uint32_t>(base), .fill = '0'}};
}

}  // namespace vek::trace
