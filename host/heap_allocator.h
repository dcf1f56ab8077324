/*
 * Forwards to the C heap and keeps no state, so a block from one instance can be resized or freed
 * through another.
 */
#pragma once

#include <vek/allocator.h>
#include <vek/implements.h>

namespace wirehub::host {

class HeapAllocator final : public vek::Implements<vek::IAllocator> {
public:
    void* Allocate(std::uint32_t size) noexcept override { return std::malloc(size); }
    // When this returns null for lack of memory, the old block is still valid and still has to be
    // freed.
    void* Reallocate(void* block, std::uint32_t size) noexcept override { return std::realloc(block, size); }
    void Free(void* block) noexcept override { std::free(block); }
};

}  // namespace wirehub::host
