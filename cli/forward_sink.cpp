/*
 * Turns the writes of one caller into blocks of 256 KiB that a single background thread puts into
 * the file. The caller's thread alone touches m_filling; Hand moves it under m_mutex to the back
 * of m_waiting, and WriteOut takes blocks from the front, which keeps the bytes in order. One
 * condition variable serves both directions: the thread waits for work or for closing, the caller
 * for room or for an empty queue.
 */
#include "cli/forward_sink.h"

#include "vek/error/guard.h"
#include "vek/error/os_result.h"
#include "vek/trace/prefixed_tracer.h"

namespace wirehub::cli {

using platform::OsError;

ForwardSink::ForwardSink(platform::File& file)
    : m_file(file), m_thread([this](const vek::CancellationToken&) { WriteOut(); }) {}

ForwardSink::~ForwardSink() {
    // Must come before m_closing is set: it hands over the last, partly filled block, which the
    // thread would otherwise never see.
    Flush();
    const std::lock_guard lock(m_mutex);
    m_closing = true;
    m_changed.notify_all();
}

vek::result_t ForwardSink::Write(const void* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    return vek::Guard(vek::NullTracer(), [&] {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        vek::result_t result = Failure();
        while (vek::Succeeded(result) && written < size) {
            // Allocates only when the buffer that Hand swapped in from m_spare has no capacity
            // yet.
            m_filling.reserve(kBlockBytes);
            const std::size_t piece = std::min<std::size_t>(size - written, kBlockBytes - m_filling.size());
            m_filling.insert(m_filling.end(), bytes + written, bytes + written + piece);
            written += piece;
            m_size += piece;
            if (m_filling.size() == kBlockBytes)
                result = Hand();
        }
        return result;
    });
}

vek::result_t ForwardSink::Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) {
    // Only a seek to the present end succeeds: after 1000 bytes, offset 1000 from the beginning,
    // or 0 from another origin.
    const std::uint64_t target = (origin == vek::SeekOrigin::kBegin ? 0 : m_size) + offset;
    return target == m_size ? GetSize(position) : vek::kNotSupported;
}

vek::result_t ForwardSink::GetSize(std::uint64_t& size) {
    size = m_size;
    return vek::kOk;
}

vek::result_t ForwardSink::Flush() {
    return vek::Guard(vek::NullTracer(), [&] {
        if (!m_filling.empty()) {
            if (const vek::result_t handed = Hand(); vek::Failed(handed))
                return handed;
        }
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough, as the block being written has already left it.
        m_changed.wait(lock, [this] { return m_waiting.empty() && !m_writing; });
        return vek::Win32ErrorToResult(m_failure);
    });
}

vek::result_t ForwardSink::Hand() {
    std::unique_lock lock(m_mutex);
    // The block leaves m_filling only once its place in the queue is made, so a failure to make it loses no byte.
    m_waiting.emplace_back().swap(m_filling);
    m_filling.swap(m_spare);
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_waiting.size() < kMostWaiting || m_failure != OsError::kSuccess; });
    return vek::Win32ErrorToResult(m_failure);
}

vek::result_t ForwardSink::Failure() const noexcept {
    const std::lock_guard lock(m_mutex);
    return vek::Win32ErrorToResult(m_failure);
}

/// The body of the thread. After a failure it only drops what is handed to it.
void ForwardSink::WriteOut() noexcept {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
        // Closing ends the loop only once the queue is drained.
        if (m_waiting.empty())
            return;
        Block block = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_writing = true;
        const bool failed = m_failure != OsError::kSuccess;
        lock.unlock();

        std::size_t count = 0;
        const OsError error = failed ? OsError::kSuccess : m_file.Write(block.data(), block.size(), count);
        // Keeps the capacity, so that m_spare gives the caller a buffer to refill.
        block.clear();

        lock.lock();
        m_writing = false;
        // A dropped block reports success, which must not replace the first failure.
        if (!failed)
            m_failure = error;
        m_spare = std::move(block);
        m_changed.notify_all();
    }
}

}  // namespace wirehub::cli
