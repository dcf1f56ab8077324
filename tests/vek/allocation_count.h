#pragma once

#include <cstddef>

namespace wirehub::test {

/// The heap allocations that the calling thread has made so far, through operator new or the C allocator.
std::size_t AllocationsOfThisThread() noexcept;

}  // namespace wirehub::test
