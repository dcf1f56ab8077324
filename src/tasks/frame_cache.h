#pragma once

#include <array>
#include <cstddef>

namespace wirehub::tasks {

/// Keeps the frames of finished steps for the next steps of the same thread. A request runs dozens of steps one after
/// the other on its scheduler's thread, most of them a few hundred bytes, and the heap would hand each one out afresh.
/// Other blocks that a thread makes and frees as often go through it as well, such as those of HTTP/2 sessions.
///
/// A thread recycles only while a cache of its own is installed, which the thread that owns it does for its whole life;
/// elsewhere frames come from the heap and go back to it. A frame may end on another thread than the one it began on.
class FrameCache {
public:
    /// Installs this cache for the calling thread.
    FrameCache() noexcept;
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    /// Gives its frames back to the heap and uninstalls itself.
    ~FrameCache();

    static void* Allocate(std::size_t size);
    static void Free(void* frame, std::size_t size) noexcept;

private:
    struct Spare {
        Spare* next;
    };

    /// The kept frames of one size.
    struct Shelf {
        Spare* top = nullptr;
        std::size_t bytes = 0;
    };

    /// Frames are kept by size, in steps of kGrain bytes up to the largest one kept, each size within a bound of its
    /// own: frames that begin on a thread without a cache and end on this one would otherwise fill the whole cache
    /// with their size, and leave no room for the frames that this thread makes again and again.
    static constexpr std::size_t kGrain = 64;
    static constexpr std::size_t kClasses = 32;
    /// Over all sizes, a thread keeps at most kClasses times as much: 4 MiB.
    static constexpr std::size_t kMostBytesPerShelf = 128 << 10;

    std::array<Shelf, kClasses> m_shelves{};
};

}  // namespace wirehub::tasks
