#pragma once

#include <vek/containers.h>

#include <cstring>
#include <memory>
#include <utility>

namespace wirehub::http::engine {

/// Bytes that have been read and not yet parsed, in one piece. Its storage is never zeroed.
class ReceiveBuffer {
public:
    vek::bytes_view_t Unread() const noexcept { return {m_bytes.get() + m_begin, m_end - m_begin}; }

    /// The consumed bytes stay valid until the next Prepare.
    void Consume(std::size_t count) noexcept { m_begin += count; }

    std::span<std::uint8_t> Prepare(std::size_t count) {
        const vek::bytes_view_t unread = Unread();
        std::unique_ptr<std::uint8_t[]> outgrown;
        if (unread.size() + count > m_capacity) {
            m_capacity = 2 * unread.size() + count;
            outgrown = std::exchange(m_bytes, std::make_unique_for_overwrite<std::uint8_t[]>(m_capacity));
        }
        if (!unread.empty())
            std::memmove(m_bytes.get(), unread.data(), unread.size());
        m_begin = 0;
        m_end = unread.size();
        return {m_bytes.get() + m_end, count};
    }

    void Commit(std::size_t count) noexcept { m_end += count; }

private:
    std::unique_ptr<std::uint8_t[]> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

}  // namespace wirehub::http::engine
