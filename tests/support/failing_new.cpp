#include "support/failing_new.h"

#include <cstdlib>
#include <new>
#include <utility>

// Replaces operator new for this test program, its nothrow form, and the deletes that give its blocks back, which
// AddressSanitizer would otherwise take for its own; the other forms keep their defaults, which reach these.

namespace {

constinit thread_local std::size_t t_untilFailure = SIZE_MAX;

}  // namespace

void* operator new(std::size_t size) {
    if (t_untilFailure != SIZE_MAX && t_untilFailure-- == 0)
        throw std::bad_alloc();
    if (void* const block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace wirehub::test {

bool FailNewAfter(std::size_t successes) noexcept {
    return std::exchange(t_untilFailure, successes) != SIZE_MAX;
}

}  // namespace wirehub::test
