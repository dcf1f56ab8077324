#include "tasks/streams/streams.h"

#include "tasks/task.h"

namespace wirehub::streams {
namespace {

tasks::Async<std::uint64_t> CopyToEnd(basic_istream source, streambuf target) {
    co_return co_await source.copy_to(target);
}

/// Resumes a step on the buffer's scheduler once a read of `count` bytes need not wait. Unlike `tasks::Await`, it
/// waits for no task, only for the buffer's call; and it may resume with `ResumeOn` though the step is no Detached
/// coroutine, because the step already runs on the buffer's scheduler and so goes on on the thread it came from.
class Readable : public std::suspend_always, tasks::Resumption {
public:
    Readable(basic_streambuf& buffer, std::size_t count) noexcept : m_buffer(buffer), m_count(count) {}

    void await_suspend(std::coroutine_handle<> caller) {
        m_buffer.notify_readable(m_count,
                                 [this, scheduler = m_buffer.scheduler(), caller] { Resume(scheduler, caller); });
    }

private:
    basic_streambuf& m_buffer;
    const std::size_t m_count;
};

}  // namespace

const streambuf& detail::basic_stream::streambuf() const {
    if (!m_buffer)
        throw std::logic_error("uninitialized stream object");
    return m_buffer;
}

void detail::basic_stream::verify_and_throw(openmode side, const char* message) const {
    if (const std::exception_ptr failure = streambuf()->exception())
        std::rethrow_exception(failure);
    if (!(side == in ? m_buffer->can_read() : m_buffer->can_write()))
        throw std::runtime_error(message);
}

pplx::task<void> detail::basic_stream::close(openmode side, std::exception_ptr failure) const {
    return m_buffer ? m_buffer->close(side, std::move(failure)) : pplx::task_from_result();
}

basic_istream::basic_istream(const streams::streambuf& buffer) : basic_stream(buffer.get_base()) {
    verify_and_throw(in, "stream buffer not set up for input of data");
}

std::int64_t basic_istream::seek(std::int64_t position) const {
    verify_and_throw(in, "stream not set up for input of data");
    return streambuf()->seekpos(position, in);
}

tasks::Async<std::size_t> basic_istream::read(std::uint8_t* data, std::size_t count) const {
    if (const std::optional<std::size_t> got = streambuf()->sgetn(data, count))
        co_return *got;
    co_return co_await tasks::Await(streambuf()->getn(data, count), scheduler());
}

pplx::task<std::uint64_t> basic_istream::read_to_end(streams::streambuf target) const {
    return tasks::Spawn(scheduler(), CopyToEnd(*this, std::move(target)));
}

tasks::Async<std::uint64_t> basic_istream::copy_to(streams::streambuf target) const {
    verify_and_throw(in, "stream not set up for output of data");
    if (!target->can_write())
        throw std::runtime_error("source buffer not set up for input of data");

    // Bytes that are ready in one piece go straight across, and others through a block. The wait for more takes a
    // turn among the buffer's reads without being one: the bytes are looked at again once they are there.
    std::unique_ptr<std::uint8_t[]> block;
    for (std::uint64_t total = 0;;) {
        const std::optional<std::span<std::uint8_t>> ready = streambuf()->peek(kCopyBlockSize);
        const std::uint8_t* data = ready ? ready->data() : nullptr;
        std::size_t count = ready ? ready->size() : 0;
        if (!ready) {
            if (!block)
                block = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBlockSize);
            const std::optional<std::size_t> got = streambuf()->sgetn(block.get(), kCopyBlockSize);
            if (!got) {
                co_await Readable(*streambuf().get_base(), kCopyBlockSize);
                continue;
            }
            data = block.get();
            count = *got;
        }
        if (count == 0)
            co_return total;
        if (target->sputn(data, count) != count)
            throw std::runtime_error("failed to write all bytes");
        if (ready)
            streambuf()->release(ready->data(), count);
        target->ssync();
        total += count;
    }
}

basic_ostream::basic_ostream(const streams::streambuf& buffer) : basic_stream(buffer.get_base()) {
    verify_and_throw(out, "stream buffer not set up for output of data");
}

}  // namespace wirehub::streams
