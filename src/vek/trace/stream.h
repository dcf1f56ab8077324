#pragma once

#include <vek/containers.h>
#include <vek/tracer.h>

#include <concepts>

#include "vek/text/format.h"
#include "vek/trace/tracer_ref.h"

namespace vek::trace {

/// One record of a tracer, open or refused.
class RecordHolder {
public:
    static constexpr std::uint32_t kInitialSize = 512;

    /// Returns a closed holder when the tracer is null or does not want the level.
    static RecordHolder Open(ITracer* tracer, TraceLevel level) noexcept {
        RecordHolder holder;
        if (tracer && tracer->GetMessageBuffer(level, &holder.m_buffer, kInitialSize) == kOk)
            holder.m_tracer = tracer;
        return holder;
    }

    static RecordHolder Open(const objptr_t<ITracer>& tracer, TraceLevel level) noexcept {
        return Open(tracer.get(), level);
    }

    static RecordHolder Open(TracerRef tracer, TraceLevel level) noexcept {
        return tracer.MayWant(level) ? Open(tracer.get(), level) : RecordHolder();
    }

    explicit operator bool() const noexcept { return m_tracer && m_buffer; }

private:
    friend class Stream;

    char* m_buffer = nullptr;
    ITracer* m_tracer = nullptr;
};

/// Switches the base of the numbers that follow in the record.
enum class Base : std::uint8_t { kOctal = 8, kDecimal = 10, kHex = 16 };

/// "0x" and lower-case hexadecimal digits, at least `digits` of them.
struct Hex {
    template <std::integral T>
    explicit Hex(T number, std::uint32_t width = 0) noexcept
        : value(static_cast<std::make_unsigned_t<T>>(number)), digits(width) {}

    std::uint64_t value;
    std::uint32_t digits;
};

/// "0x" and two hexadecimal digits for each byte.
struct HexBytes {
    bytes_view_t bytes;
};

/// "0x", eight hexadecimal digits and the code's text in parentheses.
struct ResultCodeText {
    result_t code;
    string_view_t (*describe)(result_t) noexcept = GetResultCodeText;
};

/// Writes text and values into an open record. It never throws: what finds no room is lost.
/// A type becomes traceable with an `operator<<(Stream&, const T&)` in its own namespace.
class Stream {
public:
    explicit Stream(RecordHolder& holder) noexcept : m_holder(holder) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    /// Emits the record. Without this call it is dropped.
    void Commit() noexcept;

    Stream& operator<<(string_view_t text) noexcept;
    Stream& operator<<(wstring_view_t text) noexcept;
    Stream& operator<<(const char* text) noexcept;
    Stream& operator<<(const char16_t* text) noexcept;
    Stream& operator<<(const void* address) noexcept;
    Stream& operator<<(double number) noexcept;
    Stream& operator<<(Base base) noexcept;
    Stream& operator<<(Hex number) noexcept;
    Stream& operator<<(HexBytes range) noexcept;
    Stream& operator<<(ResultCodeText result) noexcept;

    /// A `char` is a character; every other integer, `bool` and `std::uint8_t` included, is a number.
    template <std::integral T>
    Stream& operator<<(T value) noexcept {
        if constexpr (std::is_same_v<T, char>)
            return *this << string_view_t(&value, 1);
        else
            return *this << text::Formatted{value, {.base = static_cast<std::uint32_t>(m_base)}};
    }

    template <class T>
    Stream& operator<<(const text::Formatted<T>& field) noexcept {
        text::Format([this](string_view_t piece) { *this << piece; }, field);
        return *this;
    }

    /// An enumeration without an inserter of its own is its number.
    template <class T>
    requires std::is_enum_v<T> Stream& operator<<(T value) noexcept {
        return *this << static_cast<std::underlying_type_t<T>>(value);
    }

    /// Writes at least `digits` digits, with leading zeros.
    Stream& WriteUnsigned(std::uint64_t value, Base base, std::uint32_t digits = 0) noexcept;

private:
    char* Reserve(std::size_t size) noexcept;

    RecordHolder& m_holder;
    std::uint32_t m_capacity = RecordHolder::kInitialSize;
    std::uint32_t m_length = 0;
    Base m_base = Base::kDecimal;
};

}  // namespace vek::trace
