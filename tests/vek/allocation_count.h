#pragma once

#include <cstddef>
#include <string_view>

namespace wirehub::test {

/// The heap allocations that the calling thread has made so far, through operator new or the C allocator.
std::size_t AllocationsOfThisThread() noexcept;

/// Counts the blocks that the calling thread frees through operator delete while they still hold a text, for as long
/// as it lives: the standard containers free through there, with the size of the block.
class FreedBlockWatch {
public:
    explicit FreedBlockWatch(std::string_view bytes) noexcept;
    FreedBlockWatch(const FreedBlockWatch&) = delete;
    FreedBlockWatch& operator=(const FreedBlockWatch&) = delete;
    ~FreedBlockWatch();

    /// The freed blocks in which the text was found.
    std::size_t Sightings() const noexcept;
};

}  // namespace wirehub::test
