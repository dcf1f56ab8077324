#pragma once

#include <vek/containers.h>

#include <algorithm>

namespace wirehub::secure {

/// Bytes that come in at the back and leave at the front, in linear time however small the pieces.
class ByteQueue {
public:
    /// Valid until the queue is next changed.
    vek::bytes_view_t View() const noexcept { return vek::bytes_view_t(m_bytes).subspan(m_consumed); }

    void Append(vek::bytes_view_t bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    void Drop(std::size_t count) noexcept {
        m_consumed += count;
        if (m_consumed >= m_bytes.size() - m_consumed) {
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_consumed));
            m_consumed = 0;
        }
    }

    /// Returns the part of `buffer` that was filled.
    vek::bytes_view_t MoveTo(std::span<std::uint8_t> buffer) noexcept {
        buffer = buffer.first(std::min(buffer.size(), View().size()));
        std::ranges::copy(View().first(buffer.size()), buffer.begin());
        Drop(buffer.size());
        return buffer;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_consumed = 0;
};

}  // namespace wirehub::secure
