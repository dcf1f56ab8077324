#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sanitizers.h"

namespace wirehub::http::engine {

/// Receive storage that outlives the exchanges of a client, so that the next exchange takes a block that is still warm
/// in place of a fresh one from the heap. A client receives in chunks of one size, so only blocks of the size last
/// given are kept: a block of another size frees the spares and takes their place. The spares are no more than the
/// blocks lent out, or a few when fewer are: they follow the client's load down as well as up, and a client that has
/// once had many exchanges in flight does not keep their storage, nor the bytes that it held, once they have ended.
/// Safe from any thread: a request that the host releases ends its transport on the host's thread.
class SpareBlocks {
public:
    using Block = std::unique_ptr<std::uint8_t[]>;

    /// Whether given blocks are kept at all: not under AddressSanitizer, where a view into a finished exchange would
    /// read the next one's bytes unnoticed.
    static constexpr bool kKeeps = !platform::kAddressSanitizer;

    /// A block of `size` bytes, whose content is undefined. It is lent until given back.
    Block Take(std::size_t size);

    /// Takes back a block of `size` bytes that Take lent, and keeps it for a later Take while there is room. Frees it
    /// otherwise, and the spares beyond the room that is left.
    void Give(Block block, std::size_t size) noexcept;

    /// The bytes kept for a later Take.
    std::size_t KeptBytes() const noexcept;

private:
    /// Enough for every exchange of a client with a thousand in flight: beyond the bound, every exchange takes a block
    /// from the heap and gives it back there, and large blocks that come and go at that rate keep the heap merging
    /// and splitting its free chunks.
    static constexpr std::size_t kMostBytes = 16 * 1024 * 1024;
    /// What a client keeps however few blocks it has lent: enough for a few dozen exchanges.
    static constexpr std::size_t kFewBytes = 2 * 1024 * 1024;

    /// The spares that there is room for, with `lent` blocks of `size` bytes lent.
    static std::size_t Room(std::size_t lent, std::size_t size) noexcept;

    mutable std::mutex m_mutex;  ///< Guards the three below.
    std::size_t m_size = 0;
    std::size_t m_lent = 0;
    std::vector<Block> m_spares;
};

}  // namespace wirehub::http::engine
