#include "vek/serialization/type_record.h"

#include <vek/serialization.h>

#include <cstring>

#include "vek/scope_exit.h"
#include "vek/serialization/typed_value.h"

namespace vek::detail {
namespace {

constexpr std::size_t kCustomOpsEntry = 4;

/// Reads the operands of a description.
class Reader {
public:
    Reader(const std::uint8_t* position, const void* const* table) noexcept : m_position(position), m_table(table) {}
    explicit Reader(const TypeRecord& type) noexcept : Reader(type.description.data(), type.table) {}

    std::uint8_t Byte() noexcept { return *m_position++; }
    TypeKind Kind() noexcept { return TypeKind{Byte()}; }

    std::uint32_t Varint() noexcept {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint32_t byte = Byte();
            value |= (byte & 0x7f) << shift;
            if (byte < 0x80)
                return value;
        }
        return 0;
    }

    TypeRecord Type() noexcept {
        const std::uint8_t* end = BlockEnd();
        TypeRecord type{.table = m_table, .traits = Byte()};
        type.size = Varint();
        type.description = {std::exchange(m_position, end), end};
        return type;
    }

    TypeRecord ReferencedType() noexcept {
        const auto* entry = static_cast<const TypeTableEntry*>(m_table[Byte()]);
        return Reader(entry->encodedType, entry->table).Type();
    }

    /// Calls `visit` with the type and the offset of each field of a record of the given kind.
    void VisitFields(TypeKind kind, auto visit) {
        Byte();
        for (int lists = kind == TypeKind::kDerivedRecord ? 2 : 1; lists > 0; --lists) {
            for (const std::uint8_t* end = BlockEnd(); m_position < end;) {
                const std::uint8_t nameLength = Byte();
                m_position += nameLength;
                const std::uint32_t offset = Varint();
                visit(Type(), offset);
            }
        }
    }

private:
    const std::uint8_t* BlockEnd() noexcept {
        const std::uint32_t length = Varint();
        return m_position + length;
    }

    const std::uint8_t* m_position;
    const void* const* m_table;
};

std::uint8_t* At(void* base, std::size_t offset) noexcept {
    return static_cast<std::uint8_t*>(base) + offset;
}

const std::uint8_t* At(const void* base, std::size_t offset) noexcept {
    return static_cast<const std::uint8_t*>(base) + offset;
}

const SerObjOps& CustomOps(const TypeRecord& type) noexcept {
    return *static_cast<const SerObjOps*>(type.table[kCustomOpsEntry]);
}

/// Calls `visit` with `object` as the class that a primitive or an interface is. Any other kind needs nothing.
void VisitClass(TypeKind kind, Reader& reader, void* object, auto visit) {
    if (kind == TypeKind::kInterface || kind == TypeKind::kInterfaceReference)
        return visit(static_cast<objptr_t<IObject>*>(object));
    switch (kind == TypeKind::kPrimitive ? PrimitiveType{reader.Byte()} : PrimitiveType::kEmpty) {
    case PrimitiveType::kString:
        return visit(static_cast<string_t*>(object));
    case PrimitiveType::kString16:
        return visit(static_cast<wstring_t*>(object));
    case PrimitiveType::kString32:
        return visit(static_cast<basic_string_t<char32_t>*>(object));
    case PrimitiveType::kTypedValue:
        return visit(static_cast<TypedValue*>(object));
    default:
        return;
    }
}

void CopyRecord(TypeKind kind, Reader reader, void* target, const void* source) {
    std::size_t copied = 0;
    ScopeExit undo([&, fields = reader]() mutable {
        fields.VisitFields(kind, [&, index = std::size_t{0}](const TypeRecord& field, std::uint32_t offset) mutable {
            if (index++ < copied)
                Destroy(field, At(target, offset));
        });
    });
    reader.VisitFields(kind, [&](const TypeRecord& field, std::uint32_t offset) {
        CopyConstruct(field, At(target, offset), At(source, offset));
        ++copied;
    });
    undo.Dismiss();
}

// A vector_t of any element type is laid out as one of bytes, and its allocator frees a block without knowing its size.
void CopyVector(const TypeRecord& element, void* target, const bytes_t& source) {
    bytes_t copy(source.size(), source.get_allocator());
    CopyConstructRange(element, source.data(), source.data() + source.size(), copy.data());
    new (target) bytes_t(std::move(copy));
}

void DestroyVector(const TypeRecord& element, bytes_t& vector) noexcept {
    DestroyRange(element, vector.data(), vector.data() + vector.size());
    std::destroy_at(&vector);
}

}  // namespace

void CopyConstruct(const TypeRecord& type, void* target, const void* source) {
    if (type.traits & TypeRecord::kTriviallyCopyable)
        return CopyConstructRange(type, source, At(source, type.size), target);

    Reader reader(type);
    switch (const TypeKind kind = reader.Kind()) {
    case TypeKind::kReference:
        return CopyConstruct(reader.ReferencedType(), target, source);
    case TypeKind::kFixedArray:
        return CopyConstructRange(reader.Type(), source, At(source, type.size), target);
    case TypeKind::kRecord:
    case TypeKind::kDerivedRecord:
        return CopyRecord(kind, reader, target, source);
    case TypeKind::kVector:
        return CopyVector(reader.Type(), target, *static_cast<const bytes_t*>(source));
    case TypeKind::kOptional: {
        // The byte behind the value says whether there is one.
        const TypeRecord value = reader.Type();
        const std::uint8_t present = *At(source, value.size);
        *At(target, value.size) = present;
        if (present != 0)
            CopyConstruct(value, target, source);
        return;
    }
    case TypeKind::kCustom:
        return CustomOps(type).Construct(target, source);
    default:
        return VisitClass(kind, reader, target,
                          [source]<class T>(T* place) { new (place) T(*static_cast<const T*>(source)); });
    }
}

void CopyConstructRange(const TypeRecord& type, const void* first, const void* last, void* target) {
    const auto size = static_cast<std::size_t>(At(last, 0) - At(first, 0));
    if (size == 0)
        return;
    if (type.traits & TypeRecord::kTriviallyCopyable) {
        std::memcpy(target, first, size);
        return;
    }
    std::size_t offset = 0;
    ScopeExit undo([&] { DestroyRange(type, target, At(target, offset)); });
    for (; offset < size; offset += type.size)
        CopyConstruct(type, At(target, offset), At(first, offset));
    undo.Dismiss();
}

void Destroy(const TypeRecord& type, void* object) noexcept {
    if (type.traits & TypeRecord::kTriviallyDestructible)
        return;

    Reader reader(type);
    switch (const TypeKind kind = reader.Kind()) {
    case TypeKind::kReference:
        return Destroy(reader.ReferencedType(), object);
    case TypeKind::kFixedArray:
        return DestroyRange(reader.Type(), object, At(object, type.size));
    case TypeKind::kRecord:
    case TypeKind::kDerivedRecord:
        return reader.VisitFields(
            kind, [object](const TypeRecord& field, std::uint32_t offset) { Destroy(field, At(object, offset)); });
    case TypeKind::kVector:
        return DestroyVector(reader.Type(), *static_cast<bytes_t*>(object));
    case TypeKind::kOptional:
        if (const TypeRecord value = reader.Type(); *At(object, value.size) != 0)
            Destroy(value, object);
        return;
    case TypeKind::kCustom:
        return CustomOps(type).Destroy(object);
    default:
        return VisitClass(kind, reader, object, [](auto* held) { std::destroy_at(held); });
    }
}

void DestroyRange(const TypeRecord& type, void* first, void* last) noexcept {
    if (type.traits & TypeRecord::kTriviallyDestructible)
        return;
    for (std::uint8_t* element = At(last, 0); element != first;)
        Destroy(type, element -= type.size);
}

}  // namespace vek::detail
