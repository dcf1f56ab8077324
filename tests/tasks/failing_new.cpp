#include "failing_new.h"

#include <cstdlib>
#include <new>
#include <utility>

// Replaces operator new for this test program; the other forms of new and every delete keep their defaults, which
// reach it or the C allocator.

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

namespace wirehub::test {

bool FailNewAfter(std::size_t successes) noexcept {
    return std::exchange(t_untilFailure, successes) != SIZE_MAX;
}

}  // namespace wirehub::test
