#include "tasks/streams/streambuf.h"

namespace wirehub::streams {
namespace {

template <class T, class Operation>
void Settle(const pplx::task_completion_event<T>& done, Operation& operation) {
    try {
        done.set(operation());
    } catch (...) {
        done.set_exception(std::current_exception());
    }
}

}  // namespace

basic_streambuf::basic_streambuf(openmode mode, tasks::TaskScheduler scheduler)
    : m_scheduler(std::move(scheduler)), m_canRead(mode & in), m_canWrite(mode & out) {}

openmode basic_streambuf::one_way(openmode mode) {
    if ((mode & in) && (mode & out))
        throw std::invalid_argument("this combination of modes on container stream not supported");
    return mode;
}

bool basic_streambuf::is_closed_for(openmode direction) const noexcept {
    return ((direction & in) && !can_read()) || ((direction & out) && !can_write());
}

template <class T, class Operation>
pplx::task<T> basic_streambuf::as_task(Operation operation) {
    const pplx::task_completion_event<T> done;
    Settle(done, operation);
    return pplx::task<T>(done, m_scheduler);
}

template <class T, class Operation>
pplx::task<T> basic_streambuf::when_readable(std::size_t count, Operation operation) {
    const pplx::task_completion_event<T> done;
    pplx::task<T> task(done, m_scheduler);
    _when_readable(count, [done, operation] { Settle(done, operation); });
    return task;
}

pplx::task<void> basic_streambuf::close(openmode mode, std::exception_ptr failure) {
    sclose(mode, std::move(failure));
    return pplx::task_from_result(pplx::task_options(m_scheduler));
}

void basic_streambuf::sclose(openmode mode, std::exception_ptr failure) {
    if (failure) {
        const std::lock_guard lock(m_exceptionMutex);
        if (!m_exception)
            m_exception = std::move(failure);
    }
    if (mode & in)
        m_canRead = false;
    if (mode & out)
        m_canWrite = false;
    _on_closed();
}

std::exception_ptr basic_streambuf::exception() const {
    const std::lock_guard lock(m_exceptionMutex);
    return m_exception;
}

void basic_streambuf::rethrow_stored() const {
    if (const std::exception_ptr failure = exception())
        std::rethrow_exception(failure);
}

pplx::task<int> basic_streambuf::putc(std::uint8_t byte) {
    return as_task<int>([&] { return sputn(&byte, 1) == 1 ? byte : eof; });
}

pplx::task<std::size_t> basic_streambuf::putn(const std::uint8_t* data, std::size_t count) {
    return as_task<std::size_t>([&] { return sputn(data, count); });
}

std::size_t basic_streambuf::sputn(const std::uint8_t* data, std::size_t count) {
    try {
        if (can_write())
            return count == 0 ? 0 : _putn(data, count);
    } catch (...) {
        sclose(in | out, std::current_exception());
    }
    rethrow_stored();
    return 0;
}

std::optional<std::size_t> basic_streambuf::read(std::uint8_t* data, std::size_t count, consume mode) {
    try {
        if (can_read()) {
            if (count == 0)
                return 0;
            const std::optional<std::size_t> got = _getn(data, count, mode);
            m_readEof = got == 0u;
            if (got != 0u)
                return got;
        }
    } catch (...) {
        sclose(in | out, std::current_exception());
    }
    rethrow_stored();
    return 0;
}

int basic_streambuf::read_byte(consume mode) {
    std::uint8_t byte = 0;
    const std::optional<std::size_t> got = read(&byte, 1, mode);
    return !got ? requires_async : *got == 1 ? byte : eof;
}

pplx::task<int> basic_streambuf::bumpc() {
    return when_readable<int>(1, [this] { return read_byte(consume::yes); });
}

int basic_streambuf::sbumpc() {
    rethrow_stored();
    return read_byte(consume::yes);
}

pplx::task<int> basic_streambuf::getc() {
    return when_readable<int>(1, [this] { return read_byte(consume::no); });
}

int basic_streambuf::sgetc() {
    rethrow_stored();
    return read_byte(consume::no);
}

pplx::task<int> basic_streambuf::nextc() {
    // Reads are served in the order of their arrival.
    bumpc();
    return getc();
}

pplx::task<int> basic_streambuf::ungetc() {
    return as_task<int>([&] {
        if (can_read() && seekoff(-1, seekdir::cur, in) != invalid_position)
            return read_byte(consume::no);
        rethrow_stored();
        return eof;
    });
}

pplx::task<std::size_t> basic_streambuf::getn(std::uint8_t* data, std::size_t count) {
    return when_readable<std::size_t>(count, [=, this] { return sgetn(data, count).value(); });
}

std::optional<std::size_t> basic_streambuf::sgetn(std::uint8_t* data, std::size_t count) {
    return read(data, count, consume::yes);
}

std::optional<std::size_t> basic_streambuf::scopy(std::uint8_t* data, std::size_t count) {
    rethrow_stored();
    return read(data, count, consume::no);
}

pplx::task<bool> basic_streambuf::sync() {
    return as_task<bool>([&] { return ssync(); });
}

bool basic_streambuf::ssync() {
    if (can_write())
        _sync();
    else
        rethrow_stored();
    return true;
}

std::uint8_t* basic_streambuf::alloc(std::size_t count) {
    if (m_allocated)
        throw std::logic_error("The buffer is already allocated, this maybe caused by overlap of stream read or write");
    std::uint8_t* room = can_write() ? _alloc(count) : nullptr;
    m_allocated = room != nullptr;
    return room;
}

void basic_streambuf::commit(std::size_t count) {
    if (!m_allocated)
        throw std::logic_error("The buffer needs to allocate first");
    _commit(count);
    m_allocated = false;
}

std::optional<std::span<std::uint8_t>> basic_streambuf::peek(std::size_t count) {
    if (!can_read() || count == 0)
        return std::nullopt;
    const std::optional<std::span<std::uint8_t>> ready = _peek(count);
    // At the end, a stored exception is what a read would give.
    if (ready && ready->empty()) {
        if (exception())
            return std::nullopt;
        m_readEof = true;
    }
    return ready;
}

bool basic_streambuf::acquire(std::uint8_t*& data, std::size_t& count) {
    data = nullptr;
    count = 0;
    return false;
}

const std::shared_ptr<basic_streambuf>& streambuf::get_base() const {
    if (!m_buffer)
        throw std::invalid_argument("Invalid streambuf object");
    return m_buffer;
}

}  // namespace wirehub::streams
