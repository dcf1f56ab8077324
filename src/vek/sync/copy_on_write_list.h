#pragma once

#include <vek/containers.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace vek {

/// A list of interface pointers that is walked without a lock, so that an element may add to it or remove from it
/// while it is being called. Safe from any thread. No element is ever released under the list's lock.
template <class I>
class CopyOnWriteList {
public:
    /// The elements at one moment. A block that has a second owner is never changed.
    class Block {
    public:
        auto begin() const noexcept { return m_elements.begin(); }
        auto end() const noexcept { return m_elements.end(); }
        std::size_t size() const noexcept { return m_elements.size(); }

        void AddRef() const noexcept { ++m_references; }

        void Release() const noexcept {
            if (--m_references != 0)
                return;
            const AllocatorRef allocator = m_elements.get_allocator();
            this->~Block();
            allocator.Deallocate(const_cast<Block*>(this));
        }

    private:
        friend CopyOnWriteList;

        explicit Block(vector_t<objptr_t<I>>&& elements) noexcept : m_elements(std::move(elements)) {}

        mutable std::atomic<std::uint32_t> m_references{1};
        vector_t<objptr_t<I>> m_elements;
    };

    explicit CopyOnWriteList(const AllocatorRef& allocator = {})
        : m_block(MakeBlock(vector_t<objptr_t<I>>(allocator))) {}

    void Add(objptr_t<I> element) {
        objptr_t<Block> previous;
        const std::scoped_lock lock(m_mutex);
        previous = Unshare();
        m_block->m_elements.push_back(std::move(element));
    }

    /// Removes the first occurrence of `element`; false when there is none.
    bool Remove(const I* element) {
        objptr_t<Block> previous;
        objptr_t<I> removed;
        const std::scoped_lock lock(m_mutex);
        const auto index = std::find(m_block->begin(), m_block->end(), element) - m_block->begin();
        if (std::cmp_equal(index, m_block->size()))
            return false;
        previous = Unshare();
        removed.swap(m_block->m_elements[index]);
        m_block->m_elements.erase(m_block->begin() + index);
        return true;
    }

    /// Keep it in a variable while walking it: a range-for does not keep a dereferenced temporary alive.
    objptr_t<const Block> Snapshot() const {
        const std::scoped_lock lock(m_mutex);
        return m_block;
    }

private:
    static objptr_t<Block> MakeBlock(vector_t<objptr_t<I>> elements) {
        void* memory = AllocateOrThrow(sizeof(Block), elements.get_allocator());
        return objptr_t<Block>::adopt(new (memory) Block(std::move(elements)));
    }

    /// Makes the current block the list's alone, and returns the one that it had to give up for that.
    objptr_t<Block> Unshare() {
        return m_block->m_references == 1 ? nullptr : std::exchange(m_block, MakeBlock(m_block->m_elements));
    }

    mutable std::mutex m_mutex;
    objptr_t<Block> m_block;
};

}  // namespace vek
