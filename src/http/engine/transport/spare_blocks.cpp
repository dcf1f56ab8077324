#include "http/engine/transport/spare_blocks.h"

#include <algorithm>
#include <new>

namespace wirehub::http::engine {

SpareBlocks::Block SpareBlocks::Take(std::size_t size) {
    {
        const std::lock_guard lock(m_mutex);
        if (size == m_size && !m_spares.empty()) {
            Block block = std::move(m_spares.back());
            m_spares.pop_back();
            ++m_lent;
            return block;
        }
    }
    Block block = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    const std::lock_guard lock(m_mutex);
    ++m_lent;
    return block;
}

void SpareBlocks::Give(Block block, std::size_t size) noexcept {
    const std::lock_guard lock(m_mutex);
    --m_lent;
    if (!kKeeps)
        return;
    if (size != m_size) {
        m_spares.clear();
        m_size = size;
    }
    const std::size_t room = Room(m_lent, size);
    if (m_spares.size() > room)
        m_spares.erase(m_spares.begin() + static_cast<std::ptrdiff_t>(room), m_spares.end());
    else if (m_spares.size() < room) {
        try {
            m_spares.push_back(std::move(block));
        } catch (const std::bad_alloc&) {  // The block is freed.
        }
    }
}

std::size_t SpareBlocks::KeptBytes() const noexcept {
    const std::lock_guard lock(m_mutex);
    return m_spares.size() * m_size;
}

std::size_t SpareBlocks::Room(std::size_t lent, std::size_t size) noexcept {
    return size == 0 ? 0 : std::min(std::max(lent * size, kFewBytes), kMostBytes) / size;
}

}  // namespace wirehub::http::engine
