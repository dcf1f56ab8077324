#pragma once

#include <vek/containers.h>

#include "vek/serialization/type_record.h"
#include "vek/trace/stream.h"

namespace vek::detail {

/// The primitive type of `T`; kEmpty when it is none.
template <class T>
inline constexpr PrimitiveType kPrimitiveTypeOf = PrimitiveType::kEmpty;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<string_t> = PrimitiveType::kString;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<wstring_t> = PrimitiveType::kString16;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<std::int32_t> = PrimitiveType::kInt32;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<std::uint32_t> = PrimitiveType::kUInt32;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<std::int64_t> = PrimitiveType::kInt64;
template <>
inline constexpr PrimitiveType kPrimitiveTypeOf<std::uint64_t> = PrimitiveType::kUInt64;

template <class T>
concept Primitive = kPrimitiveTypeOf<T>
!= PrimitiveType::kEmpty;

/// A value on the process heap, together with the description of its type.
class TypedValue {
public:
    TypedValue() noexcept = default;

    /// Copies `value`.
    TypedValue(const TypeRecord& type, std::uint32_t typeCode, const void* value);

    template <Primitive T>
    TypedValue(const T& value) : TypedValue(kTypeOf<T>, kCodeOf<T>, &value) {}

    TypedValue(const TypedValue& other) : TypedValue(other.m_type, other.m_typeCode, other.m_value) {}
    TypedValue(TypedValue&& other) noexcept { Swap(other); }
    ~TypedValue();

    TypedValue& operator=(TypedValue other) noexcept {
        Swap(other);
        return *this;
    }

    const void* Value() const noexcept { return m_value; }

    /// Writes a number in hexadecimal at its full width, a text as it is, and anything else as its type code.
    friend trace::Stream& operator<<(trace::Stream& stream, const TypedValue& value) noexcept {
        return value.WriteTo(stream);
    }

    /// Null for a value of another type.
    template <Primitive T>
    const T* As() const noexcept {
        return m_typeCode == kCodeOf<T> ? static_cast<const T*>(m_value) : nullptr;
    }

private:
    template <class T>
    static constexpr auto kCodeOf = static_cast<std::uint8_t>(kPrimitiveTypeOf<T>);

    template <class T>
    static constexpr std::uint8_t kDescriptionOf[] = {static_cast<std::uint8_t>(TypeKind::kPrimitive), kCodeOf<T>};

    template <class T>
    static constexpr TypeRecord kTypeOf{
        .size = sizeof(T),
        .traits = std::is_trivial_v<T> ? TypeRecord::kTriviallyCopyable | TypeRecord::kTriviallyDestructible : 0,
        .description = kDescriptionOf<T>};

    void Swap(TypedValue& other) noexcept;
    trace::Stream& WriteTo(trace::Stream& stream) const noexcept;

    TypeRecord m_type;
    void* m_value = nullptr;
    std::uint32_t m_typeCode = 0;
};

}  // namespace vek::detail
