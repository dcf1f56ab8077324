#pragma once

#include <vek/containers.h>

#include <cstring>
#include <memory>
#include <utility>

#include "http/engine/transport/spare_blocks.h"

namespace wirehub::http::engine {

/// Bytes that have been read and not yet parsed, in one piece. Its storage is never zeroed. Its first block comes from
/// the client's spares, and goes back there once outgrown, or at the end.
class ReceiveBuffer {
public:
    explicit ReceiveBuffer(SpareBlocks& spares) noexcept : m_spares(spares) {}
    ReceiveBuffer(const ReceiveBuffer&) = delete;
    ReceiveBuffer& operator=(const ReceiveBuffer&) = delete;

    ~ReceiveBuffer() {
        if (m_bytes && m_capacity == m_spareSize)
            m_spares.Give(std::move(m_bytes), m_capacity);
    }

    vek::bytes_view_t Unread() const noexcept { return {m_bytes.get() + m_begin, m_end - m_begin}; }

    /// The consumed bytes stay valid until the next Prepare.
    void Consume(std::size_t count) noexcept { m_begin += count; }

    std::span<std::uint8_t> Prepare(std::size_t count) {
        const vek::bytes_view_t unread = Unread();
        SpareBlocks::Block outgrown;
        const bool lent = m_capacity == m_spareSize;
        if (!m_bytes) {
            m_bytes = m_spares.Take(count);
            m_capacity = m_spareSize = count;
        } else if (unread.size() + count > m_capacity) {
            const std::size_t capacity = 2 * unread.size() + count;
            outgrown = std::exchange(m_bytes, std::make_unique_for_overwrite<std::uint8_t[]>(capacity));
            m_capacity = capacity;
        }
        if (!unread.empty())
            std::memmove(m_bytes.get(), unread.data(), unread.size());
        m_begin = 0;
        m_end = unread.size();
        if (outgrown && lent)
            m_spares.Give(std::move(outgrown), m_spareSize);
        return {m_bytes.get() + m_end, count};
    }

    void Commit(std::size_t count) noexcept { m_end += count; }

private:
    SpareBlocks& m_spares;
    SpareBlocks::Block m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_spareSize = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

}  // namespace wirehub::http::engine
