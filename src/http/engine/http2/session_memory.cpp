#include "http/engine/http2/session_memory.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "tasks/frame_cache.h"

namespace wirehub::http::engine {
namespace {

using tasks::FrameCache;

/// The sessions of a thread are used on that thread alone.
constinit thread_local bool t_allocationFailed = false;

/// The cache needs a block's size to take it back, and nghttp2 gives only its address: each block starts with its size.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t size;
};

BlockHeader* HeaderOf(void* block) noexcept {
    return static_cast<BlockHeader*>(block) - 1;
}

void* Allocate(std::size_t size, void*) noexcept {
    try {
        auto* header = static_cast<BlockHeader*>(FrameCache::Allocate(sizeof(BlockHeader) + size));
        header->size = size;
        return header + 1;
    } catch (const std::bad_alloc&) {
        t_allocationFailed = true;
        return nullptr;
    }
}

void Free(void* block, void*) noexcept {
    if (block) {
        BlockHeader* const header = HeaderOf(block);
        FrameCache::Free(header, sizeof(BlockHeader) + header->size);
    }
}

void* AllocateZeroed(std::size_t count, std::size_t size, void* user) noexcept {
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    void* const block = Allocate(count * size, user);
    if (block)
        std::memset(block, 0, count * size);
    return block;
}

void* Reallocate(void* block, std::size_t size, void* user) noexcept {
    if (!block)
        return Allocate(size, user);
    const std::size_t kept = HeaderOf(block)->size;
    if (size <= kept)
        return block;
    void* const moved = Allocate(size, user);
    if (moved) {
        std::memcpy(moved, block, kept);
        Free(block, user);
    }
    return moved;
}

}  // namespace

bool TakeAllocationFailure() noexcept {
    return std::exchange(t_allocationFailed, false);
}

nghttp2_mem* SessionMemory() noexcept {
    static constinit nghttp2_mem memory{nullptr, Allocate, Free, AllocateZeroed, Reallocate};
    return &memory;
}

}  // namespace wirehub::http::engine
