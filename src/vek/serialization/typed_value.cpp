#include "vek/serialization/typed_value.h"

#include "vek/scope_exit.h"

namespace vek::detail {

TypedValue::TypedValue(const TypeRecord& type, std::uint32_t typeCode, const void* value)
    : m_type(type), m_value(type.size != 0 ? AllocateOrThrow(type.size, {}) : nullptr), m_typeCode(typeCode) {
    if (!m_value)
        return;
    ScopeExit undo([this] { AllocatorRef().Deallocate(m_value); });
    CopyConstruct(m_type, m_value, value);
    undo.Dismiss();
}

TypedValue::~TypedValue() {
    if (m_value) {
        Destroy(m_type, m_value);
        AllocatorRef().Deallocate(m_value);
    }
}

void TypedValue::Swap(TypedValue& other) noexcept {
    std::swap(m_type, other.m_type);
    std::swap(m_value, other.m_value);
    std::swap(m_typeCode, other.m_typeCode);
}

trace::Stream& TypedValue::WriteTo(trace::Stream& stream) const noexcept {
    if (const auto* number = As<std::int32_t>())
        return stream << trace::Hex(*number, 8);
    if (const auto* number = As<std::uint32_t>())
        return stream << trace::Hex(*number, 8);
    if (const auto* number = As<std::int64_t>())
        return stream << trace::Hex(*number, 16);
    if (const auto* number = As<std::uint64_t>())
        return stream << trace::Hex(*number, 16);
    if (const auto* text = As<string_t>())
        return stream << *text;
    if (const auto* text = As<wstring_t>())
        return stream << *text;
    return stream << "<typeid=" << m_typeCode << ">";
}

}  // namespace vek::detail
