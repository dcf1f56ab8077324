/*
 * Turns records into bytes and back by walking their descriptors. The walk is written once, as
 * templates over an archive: a Writer appends each value to a buffer, and a Reader takes the same
 * values from its input in the same order. TransferRecord hands each field to TransferField, which
 * comes back to it for nested records. Numbers are copied as they lie in memory, so both sides
 * need the same byte order and the same descriptors.
 */
#include "host/serializer.h"

#include <algorithm>
#include <optional>

#include "vek/error/check.h"
#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::host {
namespace {

class Writer {
public:
    static constexpr bool kFillsRecord = false;

    explicit Writer(vek::bytes_t& bytes) : m_bytes(bytes) {}

    // Only reads `value`. The pointer is mutable because the templates call a Reader in the same
    // way.
    void Transfer(void* value, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(value);
        m_bytes.insert(m_bytes.end(), first, first + size);
    }

    std::uint32_t TransferCount(std::size_t count) {
        auto number = static_cast<std::uint32_t>(count);
        Transfer(&number, sizeof(number));
        return number;
    }

private:
    vek::bytes_t& m_bytes;
};

class Reader {
public:
    static constexpr bool kFillsRecord = true;

    // Holds a view and no copy, so the input has to outlive the reader.
    explicit Reader(vek::bytes_view_t bytes) : m_rest(bytes) {}

    void Transfer(void* value, std::size_t size) {
        // Checked before the copy: with 3 bytes left, a request for 4 throws and leaves both the
        // value and the position as they were.
        VEK_REQUIRE(size <= m_rest.size(), vek::kInvalidSize);
        std::ranges::copy(m_rest.first(size), static_cast<std::uint8_t*>(value));
        m_rest = m_rest.subspan(size);
    }

    /// Every element takes at least a byte, so a damaged count cannot ask for unbounded memory.
    std::uint32_t TransferCount(std::size_t) {
        std::uint32_t count = 0;
        Transfer(&count, sizeof(count));
        // If 10 bytes follow the count, a count of 11 is refused before anything is resized for
        // it.
        VEK_REQUIRE(count <= m_rest.size(), vek::kInvalidSize);
        return count;
    }

    bool AtEnd() const { return m_rest.empty(); }

private:
    vek::bytes_view_t m_rest;
};

// One walk serves both directions. Only a Reader changes the record.

template <class Archive>
void TransferRecord(Archive& archive, void* record, const vek::SerObjDescriptor& descriptor);

// Stores the number of characters, then the characters without a terminator. "abc" takes 4 + 3 = 7
// bytes, or 4 + 6 = 10 when a character has two bytes.
template <class Archive, class String>
void TransferString(Archive& archive, String& text) {
    const std::uint32_t length = archive.TransferCount(text.size());
    // Resizing can move the characters, so it has to come before data() is taken.
    if constexpr (Archive::kFillsRecord)
        text.resize(length);
    archive.Transfer(text.data(), length * sizeof(text[0]));
}

template <class Archive>
void TransferOptional(Archive& archive, std::optional<std::uint32_t>& optional) {
    std::uint8_t present = optional.has_value();
    std::uint32_t value = optional.value_or(0);
    // The flag goes first because it decides the size of the next transfer. A value takes 1 + 4 =
    // 5 bytes, and an absent one takes 1.
    archive.Transfer(&present, sizeof(present));
    archive.Transfer(&value, present ? sizeof(value) : 0);
    if constexpr (Archive::kFillsRecord)
        optional = present ? std::optional(value) : std::nullopt;
}

template <class Archive>
void TransferVector(Archive& archive, void* vector, const vek::SerArrayOps& ops) {
    std::uint32_t count = 0;
    VEK_CHECK_RESULT(ops.GetCount(vector, count));
    // A Writer returns the count it was given. A Reader ignores it and returns the one in its
    // input.
    count = archive.TransferCount(count);
    if constexpr (Archive::kFillsRecord)
        VEK_CHECK_RESULT(ops.Resize(vector, count));

    void* element = nullptr;
    // Elements with a descriptor are walked one by one, and each brings its own serid. Others are
    // copied as a block, so three elements of 4 bytes take 4 + 12 = 16 bytes with the count.
    if (const vek::SerObjDescriptor* descriptor = nullptr; vek::Succeeded(ops.GetElementDescriptor(descriptor))) {
        for (std::uint32_t index = 0; index < count; ++index) {
            VEK_CHECK_RESULT(ops.GetElement(vector, index, element));
            TransferRecord(archive, element, *descriptor);
        }
    } else if (count != 0) {
        std::uint32_t elementSize = 0;
        VEK_CHECK_RESULT(ops.GetElementSize(elementSize));
        // The block starts at element 0, which an empty vector does not have; hence the test for a
        // count of zero.
        VEK_CHECK_RESULT(ops.GetElement(vector, 0, element));
        // Widened before multiplying: in 32 bits, 2^30 elements of 8 bytes would wrap to 0.
        archive.Transfer(element, std::size_t{count} * elementSize);
    }
}

// The flags decide first, each compared as a whole value, and the type code matters only when none
// of them matches. What remains is copied as `size` raw bytes, so such a field must not hold
// pointers or own memory.
template <class Archive>
void TransferField(Archive& archive, void* value, const vek::SerFieldDescriptor& field) {
    if (field.flags == vek::ser_flags::kRecord)
        TransferRecord(archive, value, **static_cast<const vek::SerTypeInfo*>(field.nested)->descriptor);
    else if (field.flags == vek::ser_flags::kVector || field.flags == vek::ser_flags::kRecordVector)
        TransferVector(archive, value, *static_cast<const vek::SerArrayOps*>(field.nested));
    else if (field.flags == vek::ser_flags::kOptional)
        TransferOptional(archive, *static_cast<std::optional<std::uint32_t>*>(value));
    else if (field.typeCode == vek::ser_type::kString)
        TransferString(archive, *static_cast<vek::string_t*>(value));
    else if (field.typeCode == vek::ser_type::kWideString)
        TransferString(archive, *static_cast<vek::wstring_t*>(value));
    else
        archive.Transfer(value, field.size);
}

template <class Archive>
void TransferRecord(Archive& archive, void* record, const vek::SerObjDescriptor& descriptor) {
    // A local copy, since the descriptor is constant. A Writer leaves it as it is and passes the
    // check below, while a Reader overwrites it, so data of another type is kInvalidType before
    // any field is filled.
    vek::serid_t serid = descriptor.serid;
    archive.Transfer(&serid, sizeof(serid));
    VEK_REQUIRE(serid == descriptor.serid, vek::kInvalidType);
    // An entry without a name ends the field list.
    for (const vek::SerFieldDescriptor* field = descriptor.fields; field->name; ++field)
        TransferField(archive, static_cast<std::uint8_t*>(record) + field->offset, *field);
}

}  // namespace

vek::result_t Serializer::Serialize(const void* record, const vek::SerObjDescriptor& descriptor,
                                    vek::IAllocator* allocator, vek::bytes_t& bytes) {
    return vek::Guard(vek::NullTracer(), [&] {
        // Drops the caller's old bytes and makes the buffer grow through the given allocator.
        // After a failure it can hold part of a record.
        bytes = vek::bytes_t(vek::AllocatorRef(allocator));
        Writer writer(bytes);
        TransferRecord(writer, const_cast<void*>(record), descriptor);
    });
}

vek::result_t Serializer::Deserialize(vek::bytes_view_t bytes, const vek::SerObjDescriptor& descriptor, void* record) {
    return vek::Guard(vek::NullTracer(), [&] {
        Reader reader(bytes);
        TransferRecord(reader, record, descriptor);
        // Bytes left over mean that the data does not match the descriptor. The record is already
        // filled by then, and partly filled if the walk threw, so callers should use it only on
        // success.
        return reader.AtEnd() ? vek::kOk : vek::kInvalidSize;
    });
}

}  // namespace wirehub::host
