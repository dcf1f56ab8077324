#include "http/engine/transport/spare_blocks.h"

namespace wirehub::http::engine {

SpareBlocks::Block SpareBlocks::Take(std::size_t size) {
    {
        const std::lock_guard lock(m_mutex);
        if (size == m_size && !m_spares.empty()) {
            Block block = std::move(m_spares.back());
            m_spares.pop_back();
            return block;
        }
    }
    return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

void SpareBlocks::Give(Block block, std::size_t size) noexcept {
    if (!kKeeps)
        return;
    const std::lock_guard lock(m_mutex);
    if (size != m_size) {
        m_spares.clear();
        m_size = size;
    }
    // Within the capacity reserved at the start, so it cannot throw.
    if (m_spares.size() < kMostSpares && (m_spares.size() + 1) * size <= kMostBytes)
        m_spares.push_back(std::move(block));
}

std::size_t SpareBlocks::KeptBytes() const noexcept {
    const std::lock_guard lock(m_mutex);
    return m_spares.size() * m_size;
}

}  // namespace wirehub::http::engine
