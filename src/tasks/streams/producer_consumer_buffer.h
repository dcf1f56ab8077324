#pragma once

#include <list>

#include "tasks/streams/streambuf.h"

namespace wirehub::streams {

/// Couples one writer with one reader, on any threads. A read waits until it can be served in full, the writer has
/// synced, or a side is closed. Once the read side is closed, what is written is dropped.
class producer_consumer_buffer final : public basic_streambuf {
public:
    /// So much may lie unread before the buffer counts as full.
    static constexpr std::size_t kCapacity = 256 * 1024;

    producer_consumer_buffer(tasks::TaskScheduler scheduler, std::size_t allocSize);

    /// A handle that closes the read side when its last copy goes, so that the writer never waits for nobody.
    streambuf make_reader();

    /// A write always succeeds. A writer that wants bounded memory asks this, and waits for when_drained.
    bool is_full() const;
    pplx::task<void> when_drained();

    bool can_seek() const override { return false; }
    bool has_size() const override { return false; }
    std::uint64_t in_avail() const override;
    std::int64_t getpos(openmode direction) const override;
    bool acquire(std::uint8_t*& data, std::size_t& count) override;
    void release(std::uint8_t* data, std::size_t count) override;

private:
    struct Block {
        explicit Block(std::size_t capacity) : bytes(new std::uint8_t[capacity]), size(capacity) {}

        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
        std::size_t read = 0;
        std::size_t written = 0;
    };

    struct PendingRead {
        std::size_t count;
        std::function<void()> read;
    };

    std::size_t _putn(const std::uint8_t* data, std::size_t count) override;
    std::optional<std::size_t> _getn(std::uint8_t* data, std::size_t count, consume mode) override;
    void _when_readable(std::size_t count, std::function<void()> read) override;
    std::optional<std::span<std::uint8_t>> _peek(std::size_t count) override;
    void _sync() override;
    std::uint8_t* _alloc(std::size_t count) override;
    void _commit(std::size_t count) override;
    void _on_closed() override;

    bool can_satisfy(std::size_t count) const;
    void append(std::size_t count);
    void drop(std::size_t count);
    void serve_reads();
    void wake_writer();

    const std::size_t m_allocSize;
    mutable std::recursive_mutex m_mutex;
    std::list<Block> m_blocks;
    std::optional<Block> m_allocBlock;
    std::list<PendingRead> m_reads;
    std::optional<pplx::task_completion_event<void>> m_drained;
    std::uint64_t m_totalRead = 0;
    std::uint64_t m_totalWritten = 0;
    std::size_t m_synced = 0;
};

}  // namespace wirehub::streams
