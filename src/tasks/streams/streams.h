#pragma once

#include "tasks/async.h"
#include "tasks/streams/streambuf.h"

namespace wirehub::streams {
namespace detail {

/// What the two stream handles share. Using an empty handle throws std::logic_error.
class basic_stream {
public:
    explicit operator bool() const noexcept { return static_cast<bool>(m_buffer); }
    const streams::streambuf& streambuf() const;
    const tasks::TaskScheduler& scheduler() const { return streambuf()->scheduler(); }

protected:
    basic_stream() noexcept = default;
    explicit basic_stream(streams::streambuf buffer) noexcept : m_buffer(std::move(buffer)) {}

    /// Throws the stored exception of the buffer, else one with `message` when `side` is closed.
    void verify_and_throw(openmode side, const char* message) const;
    pplx::task<void> close(openmode side, std::exception_ptr failure) const;

private:
    streams::streambuf m_buffer;
};

}  // namespace detail

/// The copyable handle of a buffer's read side.
class basic_istream : public detail::basic_stream {
public:
    static constexpr std::size_t kCopyBlockSize = 16384;

    basic_istream() noexcept = default;

    /// Throws when the buffer cannot be read.
    explicit basic_istream(const streams::streambuf& buffer);

    std::int64_t seek(std::int64_t position) const;

    /// The buffer's getn for a step on the stream's scheduler.
    tasks::Async<std::size_t> read(std::uint8_t* data, std::size_t count) const;

    /// Copies everything into `target`, on the stream's scheduler, and gives the number of bytes.
    pplx::task<std::uint64_t> read_to_end(streams::streambuf target) const;

    /// read_to_end for a step on the stream's scheduler.
    tasks::Async<std::uint64_t> copy_to(streams::streambuf target) const;

    pplx::task<void> close(std::exception_ptr failure = {}) const {
        return basic_stream::close(in, std::move(failure));
    }
};

/// The copyable handle of a buffer's write side.
class basic_ostream : public detail::basic_stream {
public:
    basic_ostream() noexcept = default;

    /// Throws when the buffer cannot be written.
    explicit basic_ostream(const streams::streambuf& buffer);

    pplx::task<void> close(std::exception_ptr failure = {}) const {
        return basic_stream::close(out, std::move(failure));
    }
};

}  // namespace wirehub::streams
