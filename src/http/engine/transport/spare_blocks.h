#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sanitizers.h"

namespace wirehub::http::engine {

/// Receive storage that outlives the exchanges of a client, so that the next exchange takes a block that is still warm
/// in place of a fresh one from the heap. A client receives in chunks of one size, so only blocks of the size last
/// given are kept: a block of another size frees the spares and takes their place. The spares hold a bounded number
/// of bytes. Safe from any thread: a request that the host releases ends its transport on the host's thread.
class SpareBlocks {
public:
    using Block = std::unique_ptr<std::uint8_t[]>;

    /// Whether given blocks are kept at all: not under AddressSanitizer, where a view into a finished exchange would
    /// read the next one's bytes unnoticed.
    static constexpr bool kKeeps = !platform::kAddressSanitizer;

    SpareBlocks() { m_spares.reserve(kMostSpares); }

    /// A block of `size` bytes, whose content is undefined.
    Block Take(std::size_t size);

    /// Keeps `block`, of `size` bytes, for a later Take while there is room; frees it otherwise.
    void Give(Block block, std::size_t size) noexcept;

    /// The bytes kept for a later Take.
    std::size_t KeptBytes() const noexcept;

private:
    /// Enough for a block for each exchange of a client with a thousand in flight: beyond the bound, every exchange
    /// takes a block from the heap and gives it back there, and large blocks that come and go at that rate keep
    /// the heap merging and splitting its free chunks.
    static constexpr std::size_t kMostSpares = 1024;
    static constexpr std::size_t kMostBytes = 16 * 1024 * 1024;  ///< 1024 blocks of the default chunk.

    mutable std::mutex m_mutex;  ///< Guards the two below.
    std::size_t m_size = 0;
    std::vector<Block> m_spares;
};

}  // namespace wirehub::http::engine
