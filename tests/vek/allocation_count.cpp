/*
 * Counts the heap allocations of each thread and searches freed blocks for a watched text. All
 * state is thread-local, so threads do not disturb each other's counts and no locking is needed. A
 * FreedBlockWatch sets the text and zeroes the sightings, sized operator delete looks through each
 * block, and the watch's destructor ends the search.
 */
#include "allocation_count.h"

#include <cstdlib>
#include <new>
#include <string_view>

// The C allocator is reached through the linker's --wrap, which catches the calls made by the framework's own code;
// operator new catches those of the standard library.

namespace {

thread_local std::size_t allocations = 0;
thread_local std::string_view watched;
thread_local std::size_t sightings = 0;

// Must run before the block is freed, while its bytes may still be read, and allocates nothing
// itself.
void Inspect(const void* block, std::size_t size) noexcept {
    if (!watched.empty() && std::string_view(static_cast<const char*>(block), size).find(watched) != watched.npos)
        ++sightings;
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);

void* __wrap_malloc(std::size_t size) {
    ++allocations;
    return __real_malloc(size);
}

void* __wrap_calloc(std::size_t count, std::size_t size) {
    ++allocations;
    return __real_calloc(count, size);
}

void* __wrap_realloc(void* block, std::size_t size) {
    ++allocations;
    return __real_realloc(block, size);
}
}

void* operator new(std::size_t size) {
    ++allocations;
    // malloc(0) may return null, which would look like exhausted memory, so an empty request asks
    // for one byte.
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// No size is known here, so the block cannot be searched.
void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
    if (block)
        Inspect(block, size);
    std::free(block);
}

namespace wirehub::test {

std::size_t AllocationsOfThisThread() noexcept {
    return allocations;
}

FreedBlockWatch::FreedBlockWatch(std::string_view bytes) noexcept {
    // Only a view is kept: the text must outlive the watch.
    watched = bytes;
    sightings = 0;
}

FreedBlockWatch::~FreedBlockWatch() {
    watched = {};
}

std::size_t FreedBlockWatch::Sightings() const noexcept {
    return sightings;
}

}  // namespace wirehub::test
