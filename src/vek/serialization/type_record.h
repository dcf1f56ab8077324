#pragma once

#include <vek/containers.h>

namespace vek::detail {

struct TypeTableEntry;

/// The first byte of a type's description, and the operands that follow it.
/// An "encoded type" is a varint length, the traits byte, the size as a varint and a description.
enum class TypeKind : std::uint8_t {
    kReference = 0,           ///< A table index.
    kPrimitive = 1,           ///< A PrimitiveType.
    kOpaque = 2,              ///< Handled through the traits alone.
    kFixedArray = 3,          ///< The encoded element type.
    kRecord = 4,              ///< One byte and a field list.
    kDerivedRecord = 5,       ///< A table index and two field lists.
    kInterface = 6,           ///< An objptr_t.
    kVector = 7,              ///< The encoded element type of a vector_t.
    kOptional = 8,            ///< The encoded value type; a presence byte follows the value.
    kInterfaceReference = 9,  ///< The table index of an interface.
    kFunction = 10,           ///< Handled through the traits alone.
    kCustom = 11,             ///< None: table entry 4 is a SerObjOps.
};

enum class PrimitiveType : std::uint8_t {
    kEmpty = 0,
    kString = 7,
    kString16 = 8,
    kString32 = 9,
    kInt32 = 20,
    kUInt32 = 21,
    kInt64 = 22,
    kUInt64 = 23,
    kTypedValue = 32,
};

/// Tells how to copy and destroy the values of a type. The description and the table are static, and trusted.
struct TypeRecord {
    static constexpr std::uint8_t kTriviallyDestructible = 0x04;
    static constexpr std::uint8_t kTriviallyCopyable = 0x08;

    const void* const* table = nullptr;  ///< Of TypeTableEntry.
    std::uint32_t size = 0;
    std::uint8_t traits = 0;
    bytes_view_t description;
};

struct TypeTableEntry {
    const std::uint8_t* encodedType;
    const void* const* table;
};

// A copy that throws leaves nothing constructed.

void CopyConstruct(const TypeRecord& type, void* target, const void* source);
void CopyConstructRange(const TypeRecord& type, const void* first, const void* last, void* target);
void Destroy(const TypeRecord& type, void* object) noexcept;
void DestroyRange(const TypeRecord& type, void* first, void* last) noexcept;

}  // namespace vek::detail
