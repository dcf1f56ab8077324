#pragma once

#include <vek/object.h>

#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>

namespace vek {

/// The host's memory. Called from any thread; blocks are aligned as malloc aligns them.
struct IAllocator : Interface<0x9cca5603> {
    /// Returns null when there is no memory.
    virtual void* Allocate(std::uint32_t size) noexcept = 0;

    /// Resizes a block as realloc does. The module never calls it.
    virtual void* Reallocate(void* block, std::uint32_t size) noexcept = 0;

    virtual void Free(void* block) noexcept = 0;
};

/// The host's allocator or, when null, the process heap.
class AllocatorRef {
public:
    static constexpr std::size_t kLargestBlock = std::numeric_limits<std::uint32_t>::max();

    AllocatorRef() noexcept = default;
    AllocatorRef(IAllocator* allocator) noexcept : m_allocator(allocator) {}

    // No move operations: a container that has been moved from keeps its allocator.
    AllocatorRef(const AllocatorRef&) noexcept = default;
    AllocatorRef& operator=(const AllocatorRef&) noexcept = default;

    void* Allocate(std::size_t size) const noexcept {
        if (size > kLargestBlock)
            return nullptr;
        return m_allocator ? m_allocator->Allocate(static_cast<std::uint32_t>(size)) : std::malloc(size);
    }

    void Deallocate(void* block) const noexcept { m_allocator ? m_allocator->Free(block) : std::free(block); }

    IAllocator* get() const noexcept { return m_allocator.get(); }

    bool operator==(const AllocatorRef&) const noexcept = default;

private:
    objptr_t<IAllocator> m_allocator;
};

inline void* AllocateOrThrow(std::size_t size, const AllocatorRef& allocator) {
    if (void* block = allocator.Allocate(size))
        return block;
    throw std::bad_alloc();
}

/// An AllocatorRef in the form that standard containers take. It follows the contents in every copy, move and swap.
template <class T>
class ContainerAllocator : public AllocatorRef {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ContainerAllocator() noexcept = default;
    ContainerAllocator(const AllocatorRef& allocator) noexcept : AllocatorRef(allocator) {}

    T* allocate(std::size_t count) { return static_cast<T*>(AllocateOrThrow(count * sizeof(T), *this)); }
    void deallocate(T* block, std::size_t) noexcept { Deallocate(block); }
    std::size_t max_size() const noexcept { return kLargestBlock / sizeof(T); }
};

}  // namespace vek
