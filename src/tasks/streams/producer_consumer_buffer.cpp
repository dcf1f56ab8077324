/*
 * Passes bytes from a writer to a reader through a list of blocks, filled at the back and freed at
 * the front. Writes append and then serve the waiting reads; consuming reads drop bytes and may
 * wake a writer that waits on when_drained. A sync or a close also serves reads, which may then
 * get less than they asked for. One recursive mutex guards the blocks, counters and queue, and
 * queued reads run while it is held, so they may call back into the buffer.
 */
#include "tasks/streams/producer_consumer_buffer.h"

#include <cstring>

namespace wirehub::streams {

producer_consumer_buffer::producer_consumer_buffer(tasks::TaskScheduler scheduler, std::size_t allocSize)
    : basic_streambuf(in | out, std::move(scheduler)), m_allocSize(allocSize) {}

// The handle has its own reference count and deletes nothing: its deleter keeps the buffer alive
// and closes the read side.
streambuf producer_consumer_buffer::make_reader() {
    return std::shared_ptr<basic_streambuf>(this,
                                            [owner = shared_from_this()](basic_streambuf*) { owner->sclose(in); });
}

bool producer_consumer_buffer::is_full() const {
    const std::lock_guard lock(m_mutex);
    // A reader that still waits has asked for more than the capacity.
    return in_avail() >= kCapacity && can_read() && m_reads.empty();
}

pplx::task<void> producer_consumer_buffer::when_drained() {
    const std::lock_guard lock(m_mutex);
    if (!m_drained)
        m_drained.emplace();
    // Taken before wake_writer, which may empty m_drained; if the buffer is not full, the task is
    // complete at once.
    pplx::task<void> task(*m_drained, scheduler());
    wake_writer();
    return task;
}

std::uint64_t producer_consumer_buffer::in_avail() const {
    const std::lock_guard lock(m_mutex);
    return m_totalWritten - m_totalRead;
}

std::int64_t producer_consumer_buffer::getpos(openmode direction) const {
    const std::lock_guard lock(m_mutex);
    if (is_closed_for(direction) || (direction != in && direction != out))
        return invalid_position;
    return static_cast<std::int64_t>(direction == in ? m_totalRead : m_totalWritten);
}

bool producer_consumer_buffer::acquire(std::uint8_t*& data, std::size_t& count) {
    const std::lock_guard lock(m_mutex);
    basic_streambuf::acquire(data, count);
    if (!can_read())
        return false;
    // With no blocks, true says that the writer has closed and this is the end; false says that
    // more may come.
    if (m_blocks.empty())
        return !can_write();
    const Block& front = m_blocks.front();
    data = &front.bytes[front.read];
    count = front.written - front.read;
    return true;
}

void producer_consumer_buffer::release(std::uint8_t* data, std::size_t count) {
    const std::lock_guard lock(m_mutex);
    if (data)
        drop(count);
}

std::optional<std::span<std::uint8_t>> producer_consumer_buffer::_peek(std::size_t count) {
    const std::lock_guard lock(m_mutex);
    if (!can_satisfy(count))
        return std::nullopt;
    // With nothing to read, a read that need not wait finds the end.
    if (m_blocks.empty())
        return std::span<std::uint8_t>();
    Block& front = m_blocks.front();
    const std::size_t wanted = std::min<std::uint64_t>(count, in_avail());
    // The span must lie in one block. With 6 bytes unread in the front block and 8 in the next, a
    // request for 10 gives nullopt, while _getn can copy across both.
    if (front.written - front.read < wanted)
        return std::nullopt;
    return std::span(&front.bytes[front.read], wanted);
}

std::size_t producer_consumer_buffer::_putn(const std::uint8_t* data, std::size_t count) {
    const std::lock_guard lock(m_mutex);
    if (!can_read())
        return count;
    // A write is kept whole in one block. With an allocation size of 100, writes of 60 and then 50
    // bytes make two blocks, and the 40 left in the first stay unused.
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().written < count)
        m_blocks.emplace_back(std::max(m_allocSize, count));
    std::memcpy(&m_blocks.back().bytes[m_blocks.back().written], data, count);
    append(count);
    return count;
}

std::optional<std::size_t> producer_consumer_buffer::_getn(std::uint8_t* data, std::size_t count, consume mode) {
    const std::lock_guard lock(m_mutex);
    if (!can_satisfy(count))
        return std::nullopt;
    std::size_t copied = 0;
    for (auto block = m_blocks.begin(); block != m_blocks.end() && copied < count; ++block) {
        const std::size_t piece = std::min(count - copied, block->written - block->read);
        std::memcpy(data + copied, &block->bytes[block->read], piece);
        copied += piece;
    }
    if (mode == consume::yes)
        drop(copied);
    return copied;
}

void producer_consumer_buffer::_when_readable(std::size_t count, std::function<void()> read) {
    const std::lock_guard lock(m_mutex);
    m_reads.push_back({count, std::move(read)});
    serve_reads();
    // A waiting read lifts the limit in is_full, so a writer held back at capacity can go on and
    // fill a read larger than that.
    wake_writer();
}

void producer_consumer_buffer::_sync() {
    const std::lock_guard lock(m_mutex);
    // With 5 bytes unread, a waiting read of 8 now gets those 5. Consuming them brings m_synced
    // back to 0, and a read that asks for too much waits again.
    m_synced = in_avail();
    serve_reads();
}

std::uint8_t* producer_consumer_buffer::_alloc(std::size_t count) {
    const std::lock_guard lock(m_mutex);
    return m_allocBlock.emplace(count).bytes.get();
}

void producer_consumer_buffer::_commit(std::size_t count) {
    const std::lock_guard lock(m_mutex);
    if (count != 0) {
        m_blocks.push_back(std::move(*m_allocBlock));
        append(count);
    }
    m_allocBlock.reset();
}

void producer_consumer_buffer::_on_closed() {
    const std::lock_guard lock(m_mutex);
    serve_reads();
    wake_writer();
}

bool producer_consumer_buffer::can_satisfy(std::size_t count) const {
    return m_synced != 0 || in_avail() >= count || is_closed_for(in | out);
}

void producer_consumer_buffer::append(std::size_t count) {
    m_blocks.back().written += count;
    m_totalWritten += count;
    serve_reads();
}

// Needs `count` to be no more than the unread bytes, or the loop would run out of blocks. A block
// is freed once its written bytes are read, and pointers into it from acquire or _peek end with
// it.
void producer_consumer_buffer::drop(std::size_t count) {
    m_totalRead += count;
    m_synced -= std::min(m_synced, count);
    while (count != 0) {
        Block& front = m_blocks.front();
        const std::size_t piece = std::min(count, front.written - front.read);
        front.read += piece;
        count -= piece;
        if (front.read == front.written)
            m_blocks.pop_front();
    }
    wake_writer();
}

void producer_consumer_buffer::serve_reads() {
    // Tests the first read alone, so a small read queued behind a large one waits its turn.
    while (!m_reads.empty() && can_satisfy(m_reads.front().count)) {
        // Out of the queue while it runs, which may queue another read. One that fails, as when it cannot post the
        // reader's next step, keeps its place and is served again at the next change, the close that follows its
        // failure included: else its reader would wait for ever.
        std::list<PendingRead> serving;
        serving.splice(serving.end(), m_reads, m_reads.begin());
        try {
            serving.front().read();
        } catch (...) {
            m_reads.splice(m_reads.begin(), serving);
            throw;
        }
    }
}

void producer_consumer_buffer::wake_writer() {
    // Emptied before it is set, so that a continuation that calls when_drained again gets a new
    // event.
    if (m_drained && !is_full())
        std::exchange(m_drained, {})->set();
}

}  // namespace wirehub::streams
