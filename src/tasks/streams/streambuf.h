#pragma once

#include <vek/pplx.h>

#include <mutex>
#include <optional>
#include <span>

#include "tasks/scheduler.h"

namespace wirehub::streams {

using openmode = unsigned;
inline constexpr openmode in = 1;
inline constexpr openmode out = 2;

enum class seekdir : std::uint32_t { beg = 0, cur = 1, end = 2 };

/// What a single-byte operation gives in place of a byte, which is always 0 to 255.
inline constexpr int eof = -1;
inline constexpr int requires_async = -2;

inline constexpr std::int64_t invalid_position = -1;

/// A buffer of bytes whose operations give tasks of its scheduler. This base keeps the state of the two sides and
/// builds every operation from a few hooks. It is always owned by a shared pointer.
///
/// A hook that throws closes both sides with that exception; from then on the exception stands for the end of the data.
class basic_streambuf : public std::enable_shared_from_this<basic_streambuf> {
public:
    virtual ~basic_streambuf() = default;

    const tasks::TaskScheduler& scheduler() const noexcept { return m_scheduler; }
    bool can_read() const noexcept { return m_canRead; }
    bool can_write() const noexcept { return m_canWrite; }
    virtual bool can_seek() const { return is_open(); }
    virtual bool has_size() const { return is_open(); }
    bool is_eof() const noexcept { return m_readEof; }
    std::size_t buffer_size(openmode) const noexcept { return 0; }
    void set_buffer_size(std::size_t, openmode) noexcept {}
    virtual std::uint64_t in_avail() const = 0;
    virtual bool is_open() const { return can_read() || can_write(); }

    /// The first `failure` given is kept.
    pplx::task<void> close(openmode mode = in | out, std::exception_ptr failure = {});

    pplx::task<int> putc(std::uint8_t byte);
    pplx::task<std::size_t> putn(const std::uint8_t* data, std::size_t count);
    pplx::task<std::size_t> putn_nocopy(const std::uint8_t* data, std::size_t count) { return putn(data, count); }

    pplx::task<int> bumpc();
    int sbumpc();
    pplx::task<int> getc();
    int sgetc();
    pplx::task<int> nextc();
    pplx::task<int> ungetc();

    /// Gives 0 at the end. `data` must stay until the task is done.
    pplx::task<std::size_t> getn(std::uint8_t* data, std::size_t count);

    /// Copies without consuming; nothing when that would have to wait.
    std::optional<std::size_t> scopy(std::uint8_t* data, std::size_t count);

    virtual std::int64_t getpos(openmode direction) const = 0;
    virtual std::uint64_t size() const { return 0; }
    std::int64_t seekpos(std::int64_t position, openmode direction) {
        return seekoff(position, seekdir::beg, direction);
    }
    virtual std::int64_t seekoff(std::int64_t, seekdir, openmode) { return invalid_position; }
    pplx::task<bool> sync();

    /// Room to write into, or null; commit makes it readable.
    std::uint8_t* alloc(std::size_t count);
    void commit(std::size_t count);

    /// Direct access to readable bytes; release consumes them. True with a count of 0 is the end.
    virtual bool acquire(std::uint8_t*& data, std::size_t& count);
    virtual void release(std::uint8_t*, std::size_t) {}

    /// The very bytes that a read of `count` would copy now when they lie in one piece, or none when it would find the
    /// end of the data; release consumes them. Nothing when the read would wait, fail, or copy from several pieces.
    std::optional<std::span<std::uint8_t>> peek(std::size_t count);

    std::exception_ptr exception() const;

    /// Calls `ready`, on any thread, once a read of `count` bytes need not wait; at once when it need not now. It takes
    /// its turn among the pending reads, which are served in the order of their arrival.
    void notify_readable(std::size_t count, std::function<void()> ready) { _when_readable(count, std::move(ready)); }

    // close, putn, getn and sync without the cost of a task: they throw where the task would fail.

    void sclose(openmode mode, std::exception_ptr failure = {});
    std::size_t sputn(const std::uint8_t* data, std::size_t count);
    std::optional<std::size_t> sgetn(std::uint8_t* data, std::size_t count);  ///< Nothing when it would have to wait.
    bool ssync();

protected:
    enum class consume : bool { no, yes };

    basic_streambuf(openmode mode, tasks::TaskScheduler scheduler);

    /// For buffers that have one position: throws for both sides at once.
    static openmode one_way(openmode mode);
    bool is_closed_for(openmode direction) const noexcept;

    virtual std::size_t _putn(const std::uint8_t* data, std::size_t count) = 0;

    /// Nothing when the read would have to wait.
    virtual std::optional<std::size_t> _getn(std::uint8_t* data, std::size_t count, consume mode) = 0;

    /// Calls `read` as soon as a read of `count` bytes need not wait. An override keeps `read` until then.
    // NOLINTNEXTLINE(performance-unnecessary-value-param): taken by value for the overrides, which keep it.
    virtual void _when_readable(std::size_t /*count*/, std::function<void()> read) { read(); }

    /// peek without the state of the two sides; nothing unless the buffer keeps its bytes in pieces.
    virtual std::optional<std::span<std::uint8_t>> _peek(std::size_t) { return std::nullopt; }

    virtual void _sync() {}
    virtual std::uint8_t* _alloc(std::size_t) { return nullptr; }
    virtual void _commit(std::size_t) {}
    virtual void _on_closed() {}

private:
    template <class T, class Operation>
    pplx::task<T> as_task(Operation operation);
    template <class T, class Operation>
    pplx::task<T> when_readable(std::size_t count, Operation operation);

    std::optional<std::size_t> read(std::uint8_t* data, std::size_t count, consume mode);
    int read_byte(consume mode);
    void rethrow_stored() const;

    const tasks::TaskScheduler m_scheduler;
    mutable std::mutex m_exceptionMutex;
    std::exception_ptr m_exception;
    std::atomic<bool> m_canRead;
    std::atomic<bool> m_canWrite;
    std::atomic<bool> m_readEof = false;
    std::atomic<bool> m_allocated = false;
};

/// The copyable handle of a buffer. Using an empty one throws std::invalid_argument.
class streambuf {
public:
    streambuf() noexcept = default;

    template <std::derived_from<basic_streambuf> Buffer>
    streambuf(std::shared_ptr<Buffer> buffer) noexcept : m_buffer(std::move(buffer)) {}

    const std::shared_ptr<basic_streambuf>& get_base() const;
    basic_streambuf* operator->() const { return get_base().get(); }
    explicit operator bool() const noexcept { return m_buffer != nullptr; }

private:
    std::shared_ptr<basic_streambuf> m_buffer;
};

}  // namespace wirehub::streams
