#pragma once

#include <vek/allocator.h>
#include <vek/implements.h>

#include <atomic>

namespace wirehub::test {

/// An allocator that keeps accounts and can be told to fail.
class CountingAllocator final : public vek::Implements<vek::IAllocator> {
public:
    /// Fails one allocation, after `successes` more have been served.
    void FailAfter(std::size_t successes) { m_failing = m_requests + successes; }

    std::size_t Requests() const { return m_requests; }
    std::size_t LiveBlocks() const { return m_liveBlocks; }

    void* Allocate(std::uint32_t size) noexcept override {
        if (m_requests++ == m_failing)
            return nullptr;
        ++m_liveBlocks;
        return std::malloc(size);
    }

    void* Reallocate(void* block, std::uint32_t size) noexcept override {
        return block ? std::realloc(block, size) : Allocate(size);
    }

    void Free(void* block) noexcept override {
        --m_liveBlocks;
        std::free(block);
    }

private:
    std::atomic<std::size_t> m_requests = 0;
    std::atomic<std::size_t> m_failing = SIZE_MAX;
    std::atomic<std::size_t> m_liveBlocks = 0;
};

}  // namespace wirehub::test
