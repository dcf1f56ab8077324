#pragma once

#include <vek/implements.h>
#include <vek/io.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/file.h"
#include "vek/sync/thread.h"

namespace wirehub::cli {

/// The sink of one request whose bytes cannot be taken back, as on a pipe.
///
/// A thread of its own writes the bytes out in large blocks, so that the client's I/O thread goes on receiving while
/// the output takes its time. A few blocks wait at most: a write waits while they are all taken, which holds a fast
/// server back for a slow reader. Bytes are written in the order given; the first failure of the output is what every
/// later Write and Flush gives, with the system's code. A body smaller than a block is taken whole by Write, so its
/// failure surfaces only at Flush: the caller must look at what Flush gives.
///
/// Write, Flush and the destructor are called by one thread at a time: the caller orders its own Flush after the
/// module's last Write, by waiting for the request to end.
class ForwardSink final : public vek::Implements<vek::IIO> {
public:
    /// Starts the thread, and throws if it cannot. The thread ends when the destructor closes the sink, not on its
    /// cancellation token: it must first write out what waits.
    explicit ForwardSink(platform::File& file);

    /// Writes out what waits, as Flush does, and ends the thread.
    ~ForwardSink() override;

    vek::result_t Read(void*, std::uint32_t, std::uint32_t&) override { return vek::kNotSupported; }

    /// Takes the bytes; the output may fail only later.
    vek::result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override;

    vek::result_t Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override;
    vek::result_t Tell(std::uint64_t& position) override { return GetSize(position); }
    vek::result_t GetSize(std::uint64_t& size) override;
    vek::result_t SetSize(std::uint64_t size) override { return size == m_size ? vek::kOk : vek::kNotSupported; }

    /// Returns once every byte taken has been written, with the output's first failure.
    vek::result_t Flush() override;

private:
    using Block = std::vector<std::uint8_t>;

    /// Several reads of the network in one system call.
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    static constexpr std::size_t kMostWaiting = 4;

    /// Hands the block being filled to the thread, and waits while too many wait.
    vek::result_t Hand();
    vek::result_t Failure() const noexcept;
    void WriteOut() noexcept;

    platform::File& m_file;
    std::uint64_t m_size = 0;
    Block m_filling;  ///< Only the caller's.

    mutable std::mutex m_mutex;  ///< Guards the five below.
    std::condition_variable m_changed;
    std::deque<Block> m_waiting;
    Block m_spare;
    bool m_writing = false;
    bool m_closing = false;
    platform::OsError m_failure = platform::OsError::kSuccess;

    vek::thread m_thread;
};

}  // namespace wirehub::cli
