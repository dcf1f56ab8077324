#include "tasks/frame_cache.h"

#include <new>
#include <utility>

#include "platform/sanitizers.h"

namespace wirehub::tasks {
namespace {

// A pointer has nothing to destroy, so it keeps no module loaded.
constinit thread_local FrameCache* t_installed = nullptr;

// A kept frame would hide a step resumed after its end from AddressSanitizer.
constexpr bool kRecycles = !platform::kAddressSanitizer;

}  // namespace

FrameCache::FrameCache() noexcept {
    t_installed = this;
}

FrameCache::~FrameCache() {
    t_installed = nullptr;
    for (Spare*& shelf : m_shelves) {
        while (Spare* const spare = shelf) {
            shelf = spare->next;
            ::operator delete(spare);
        }
    }
}

void* FrameCache::Allocate(std::size_t size) {
    // Every frame is rounded up to its class, wherever it is made, so that any cache may keep it.
    const std::size_t index = (size - 1) / kGrain;
    if (!kRecycles || index >= kClasses)
        return ::operator new(size);
    if (FrameCache* const cache = t_installed; cache && cache->m_shelves[index]) {
        Spare* const spare = std::exchange(cache->m_shelves[index], cache->m_shelves[index]->next);
        cache->m_bytes -= (index + 1) * kGrain;
        return spare;
    }
    return ::operator new((index + 1) * kGrain);
}

void FrameCache::Free(void* frame, std::size_t size) noexcept {
    const std::size_t index = (size - 1) / kGrain;
    const std::size_t rounded = (index + 1) * kGrain;
    if (FrameCache* const cache = t_installed;
        kRecycles && index < kClasses && cache && cache->m_bytes + rounded <= kMostBytes) {
        cache->m_shelves[index] = ::new (frame) Spare{cache->m_shelves[index]};
        cache->m_bytes += rounded;
        return;
    }
    ::operator delete(frame);
}

}  // namespace wirehub::tasks
