#include "tasks/frame_cache.h"

#include <new>
#include <utility>

#include "platform/sanitizers.h"

namespace wirehub::tasks {
namespace {

// A pointer has nothing to destroy, so it keeps no module loaded. Every step of a request reads it twice, and the
// general model of a loaded module would make each read a call: eight bytes of the static block cost nothing.
[[gnu::tls_model("initial-exec")]] constinit thread_local FrameCache* t_installed = nullptr;

// A kept frame would hide a step resumed after its end from AddressSanitizer.
constexpr bool kRecycles = !platform::kAddressSanitizer;

}  // namespace

FrameCache::FrameCache() noexcept {
    t_installed = this;
}

FrameCache::~FrameCache() {
    t_installed = nullptr;
    for (Shelf& shelf : m_shelves) {
        while (Spare* const spare = shelf.top) {
            shelf.top = spare->next;
            ::operator delete(spare);
        }
    }
}

void* FrameCache::Allocate(std::size_t size) {
    // Every frame is rounded up to its class, wherever it is made, so that any cache may keep it.
    const std::size_t index = (size - 1) / kGrain;
    if (!kRecycles || index >= kClasses)
        return ::operator new(size);
    if (FrameCache* const cache = t_installed; cache && cache->m_shelves[index].top) {
        Shelf& shelf = cache->m_shelves[index];
        shelf.bytes -= (index + 1) * kGrain;
        return std::exchange(shelf.top, shelf.top->next);
    }
    return ::operator new((index + 1) * kGrain);
}

void FrameCache::Free(void* frame, std::size_t size) noexcept {
    const std::size_t index = (size - 1) / kGrain;
    const std::size_t rounded = (index + 1) * kGrain;
    if (FrameCache* const cache = t_installed;
        kRecycles && index < kClasses && cache && cache->m_shelves[index].bytes + rounded <= kMostBytesPerShelf) {
        Shelf& shelf = cache->m_shelves[index];
        shelf.top = ::new (frame) Spare{shelf.top};
        shelf.bytes += rounded;
        return;
    }
    ::operator delete(frame);
}

}  // namespace wirehub::tasks
