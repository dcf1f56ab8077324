#include "support/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <utility>

// Replaces operator new for this test program, its nothrow form, and the deletes that give its blocks back, which
// AddressSanitizer would otherwise take for its own; the other forms keep their defaults, which reach these.

namespace {

constinit thread_local std::size_t t_untilFailure = SIZE_MAX;

// The calls of every thread, counted only while a failure is set, so that the count stays off the other tests' way.
constinit std::atomic<std::size_t> g_failing = SIZE_MAX;
constinit std::atomic<std::size_t> g_calls = 0;

bool FailsHere() noexcept {
    if (t_untilFailure != SIZE_MAX && t_untilFailure-- == 0)
        return true;
    const std::size_t failing = g_failing.load(std::memory_order_relaxed);
    return failing != SIZE_MAX && g_calls.fetch_add(1, std::memory_order_relaxed) == failing;
}

}  // namespace

void* operator new(std::size_t size) {
    if (FailsHere())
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

std::size_t FailAnyNewAfter(std::size_t successes) noexcept {
    g_failing.store(SIZE_MAX);
    const std::size_t calls = g_calls.exchange(0);
    g_failing.store(successes);
    return calls;
}

}  // namespace wirehub::test
