#pragma once

#include <vek/implements.h>
#include <vek/serialization.h>

namespace wirehub::host {

/// Encodes a record from its descriptor alone: its id, then its fields in order. Numbers are little-endian; a string or
/// a vector is a 32-bit count and its elements; an optional is a presence byte and the value.
class Serializer final : public vek::Implements<vek::ISerializer> {
public:
    vek::result_t Serialize(const void* record, const vek::SerObjDescriptor& descriptor, vek::IAllocator* allocator,
                            vek::bytes_t& bytes) override;

    /// kInvalidType for the bytes of another record, kInvalidSize for too few or too many.
    vek::result_t Deserialize(vek::bytes_view_t bytes, const vek::SerObjDescriptor& descriptor, void* record) override;
};

}  // namespace wirehub::host
