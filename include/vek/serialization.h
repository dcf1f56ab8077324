#pragma once

#include <vek/containers.h>
#include <vek/object.h>

namespace vek {

/// Names a record type. A record states its own as `static constexpr serid_t SERID`.
using serid_t = std::uint32_t;

/// The life cycle of a described type, for code that does not know the type.
struct SerObjOps {
    /// Copies `source`, or makes a default value when that is null.
    virtual void Construct(void* place, const void* source) const = 0;

    /// Allocates, then constructs. Returns null when the allocator does.
    virtual void* Create(IAllocator* allocator, const void* source) const = 0;

    /// Frees nothing.
    virtual void Destroy(void* object) const noexcept = 0;
    virtual void* CopyAssign(const void* source, void* target) const = 0;
    virtual bool MoveAssign(void* source, void* target) const = 0;

protected:
    ~SerObjOps() = default;
};

struct SerObjDescriptor;

/// The operations of a vector_t field. A null argument or an index beyond the end is kInvalidArgument.
struct SerArrayOps {
    virtual result_t Resize(void* array, std::uint32_t count) const noexcept = 0;
    virtual result_t GetCount(const void* array, std::uint32_t& count) const noexcept = 0;
    virtual result_t GetElement(void* array, std::uint32_t index, void*& element) const noexcept = 0;

    /// kNotFound for elements that are not records.
    virtual result_t GetElementDescriptor(const SerObjDescriptor*& descriptor) const noexcept = 0;
    virtual result_t GetElementSize(std::uint32_t& size) const noexcept = 0;

protected:
    ~SerArrayOps() = default;
};

/// The kinds of field. That of a nested record, or of an array of records, is the record's serid_t.
namespace ser_type {
inline constexpr std::uint32_t kUInt8 = 0x0f;
inline constexpr std::uint32_t kUInt16 = 0x11;
inline constexpr std::uint32_t kUInt32 = 0x12;
inline constexpr std::uint32_t kUInt64 = 0x13;
inline constexpr std::uint32_t kString = 0x21;
inline constexpr std::uint32_t kDateTime = 0x27;
inline constexpr std::uint32_t kWideString = 0x40;
}  // namespace ser_type

/// The shapes of a field, and what SerFieldDescriptor::nested then points to.
namespace ser_flags {
inline constexpr std::uint32_t kPlain = 0;
inline constexpr std::uint32_t kOptional = 0x25;         ///< A std::optional; SerTypeInfo.
inline constexpr std::uint32_t kVector = 0x2000;         ///< A vector_t of plain values; SerArrayOps.
inline constexpr std::uint32_t kFixedArray = 0x4000;     ///< `size` bytes, copied as they are.
inline constexpr std::uint32_t kRecordVector = 0x12000;  ///< A vector_t of records; SerArrayOps.
inline constexpr std::uint32_t kRecord = 0x20010000;     ///< A nested record; SerTypeInfo.
inline constexpr std::uint32_t kEnd = 0xffffffff;        ///< Ends the table; the name is null.

// Only in SerTypeInfo.
inline constexpr std::uint32_t kScalar = 0x02000000;
inline constexpr std::uint32_t kOptionalScalar = 0x22000000;
}  // namespace ser_flags

/// What a nested record or an optional field holds.
struct SerTypeInfo {
    std::uint32_t format = 2;
    std::uint32_t reserved = 0;
    std::uint32_t flags = 0;
    std::uint32_t revision = 2;
    std::uint32_t size = 0;
    const SerTypeInfo* inner = nullptr;
    const SerObjDescriptor* const* descriptor = nullptr;
    const SerObjOps* ops = nullptr;
};

struct SerFieldDescriptor {
    std::uint32_t typeCode = 0;
    const char* name = nullptr;
    std::uint32_t flags = ser_flags::kEnd;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;  ///< 0 for a nested record.
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    const void* nested = nullptr;
    std::uint32_t reserved3 = 0;
};

/// Tells the host how a record of the module is laid out. It stays valid while the module is loaded.
struct SerObjDescriptor {
    serid_t serid;
    const char* name;
    std::uint32_t size;
    const SerFieldDescriptor* fields;
    const SerObjOps* ops;
};

/// Turns described records into bytes and back, in an encoding of the host's choice. Called from any thread.
struct ISerializer : Interface<0x239fc1db> {
    virtual result_t Serialize(const void* record, const SerObjDescriptor& descriptor, IAllocator* allocator,
                               bytes_t& bytes) = 0;
    virtual result_t Deserialize(bytes_view_t bytes, const SerObjDescriptor& descriptor, void* record) = 0;
};

/// Refers to a record whose type is known only at run time.
struct RecordRef {
    const void* record = nullptr;
    serid_t serid = 0;
    objptr_t<IObject> owner;  ///< Keeps the record alive; may be null.

    template <class T>
    static RecordRef To(const T& record) noexcept {
        return {&record, T::SERID, nullptr};
    }

    /// Null for a record of another type.
    template <class T>
    const T* As() const noexcept {
        return serid == T::SERID ? static_cast<const T*>(record) : nullptr;
    }
};

}  // namespace vek
