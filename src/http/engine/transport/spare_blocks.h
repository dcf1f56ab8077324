#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace wirehub::http::engine {

/// Receive storage that outlives the exchanges of a client, so that the next exchange takes a block that is still warm
/// in place of a fresh one from the heap. Only blocks of the size last given are kept. Safe from any thread.
class SpareBlocks {
public:
    using Block = std::unique_ptr<std::uint8_t[]>;

    SpareBlocks() { m_spares.reserve(kMostSpares); }

    /// A block of `size` bytes, whose content is undefined.
    Block Take(std::size_t size);

    /// Keeps `block`, of `size` bytes, for a later Take while there is room; frees it otherwise.
    void Give(Block block, std::size_t size) noexcept;

private:
    static constexpr std::size_t kMostSpares = 128;

    std::mutex m_mutex;  ///< Guards the two below.
    std::size_t m_size = 0;
    std::vector<Block> m_spares;
};

}  // namespace wirehub::http::engine
