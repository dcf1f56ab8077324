/*
 * Checks the stream buffers at their edges: bytes that look like the end, short writes, failures,
 * and readers or writers that must wait. Text buffers serve as plain sources and targets,
 * LimitedIo stands behind the IIO adapter, and m_pipe joins a producer to a reader. Several tests
 * post work to the pool behind a copy's first step, so they depend on the pool running its work in
 * order.
 */
#include "support/test_host.h"
#include "tasks/io_context_thread_pool.h"
#include "tasks/streams/async_iio_stream.h"
#include "tasks/streams/container_buffer.h"
#include "tasks/streams/producer_consumer_buffer.h"
#include "vek/error/exception.h"
#include "vek/sync/event.h"

namespace wirehub::test {
namespace {

using namespace streams;
using TextBuffer = container_buffer<std::string>;

/// Reads as endless bytes 0xFF, and accepts at most `room` bytes.
struct LimitedIo : vek::UncountedObject<vek::IIO> {
    // The assignment both reports the full size and gives memset its count, even when readResult
    // is a failure. As the data never ends, a copy from here ends only by an error.
    vek::result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
        std::memset(buffer, 0xff, read = size);
        return readResult;
    }
    // Records the size asked for, not the size taken. With room for 20'000, a first write of
    // 16'384 leaves 3'616, so a second of that size is cut short and still returns kOk; the caller
    // can tell only from `written`.
    vek::result_t Write(const void*, std::uint32_t size, std::uint32_t& written) override {
        writes.push_back(size);
        room -= written = std::min(size, room);
        return vek::kOk;
    }
    vek::result_t Seek(vek::SeekOrigin, std::int64_t, std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t Tell(std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t GetSize(std::uint64_t&) override { return vek::kNotImplemented; }
    vek::result_t SetSize(std::uint64_t) override { return vek::kNotImplemented; }
    vek::result_t Flush() override { return vek::kOk; }

    vek::result_t readResult = vek::kOk;
    std::uint32_t room = 20'000;
    std::vector<std::uint32_t> writes;
};

// Members go in reverse order: the pipe and the pool are gone before m_host checks for leftovers,
// and m_io outlives them all.
class Streams : public testing::Test {
protected:
    // The vector dies with the statement, so this relies on sputn having copied the bytes when it
    // returns.
    void Produce(std::size_t count) { m_pipe->sputn(std::vector<std::uint8_t>(count, 'x').data(), count); }

    LimitedIo m_io;
    TestHost m_host;
    const vek::objptr_t<tasks::IoContextThreadPool> m_pool = tasks::CreateIoContextThreadPool(m_host.Locator(), "test");
    const tasks::TaskScheduler m_tasks = m_pool->GetScheduler().GetScheduler();
    std::shared_ptr<producer_consumer_buffer> m_pipe = std::make_shared<producer_consumer_buffer>(m_tasks, 512);
    std::uint8_t m_bytes[100];
};

TEST_F(Streams, SingleBytesAreNeverTakenForTheEnd) {
    // The literal is in two parts because a hex escape takes in every hex digit that follows, and
    // 'a' and 'b' are such digits.
    const auto buffer = TextBuffer::create(
        "\xff"
        "ab",
        in, m_tasks);
    // As a signed char, 0xFF would be -1, the customary end mark, so 255 is expected. getc stays
    // at position 0, nextc moves to 1, the first ungetc returns to 0 and the second has nowhere to
    // go.
    EXPECT_EQ(buffer->getc().get(), 255);
    EXPECT_EQ(buffer->nextc().get(), 'a');
    EXPECT_EQ(buffer->ungetc().get(), 255);
    EXPECT_EQ(buffer->ungetc().get(), eof);
    // Three bytes are held: position 4 is out of range, while 3, just behind the last byte, is
    // valid and reads as the end.
    EXPECT_EQ(buffer->seekpos(4, in), invalid_position);
    EXPECT_EQ(buffer->seekoff(0, seekdir::end, in), 3);
    EXPECT_EQ(buffer->sbumpc(), eof);
    EXPECT_TRUE(buffer->is_eof());
    EXPECT_EQ(async_iio_stream::open_istream(&m_io, m_tasks).streambuf()->sbumpc(), 255);
}

TEST_F(Streams, ReadToEndCopiesEverythingOrFails) {
    // 40'003 bytes make two full copy blocks of 16'384 and a rest of 7'235, so both the loop and
    // its partial last step are covered.
    const std::string text = std::string(40'000, 'a') + "end";
    const auto source = [&] { return basic_istream(TextBuffer::create(text, in, m_tasks)); };
    const auto target = TextBuffer::create(out, m_tasks);
    EXPECT_EQ(source().read_to_end(target).get(), text.size());
    EXPECT_EQ(target->collection(), text);

    // m_io has room for only 20'000 of the 40'003 bytes, and the copy must report the shortfall
    // instead of a smaller count.
    EXPECT_THROW(source().read_to_end(async_iio_stream::open_ostream(&m_io, m_tasks).streambuf()).get(),
                 std::runtime_error);
    m_io.readResult = vek::kMediaError;
    EXPECT_RESULT(ResultOf([&] { return async_iio_stream::open_istream(&m_io, m_tasks).read_to_end(target).get(); }),
                  vek::kMediaError);
}

// Bytes that lie in one piece go to the target without a copy between, in the pieces that reads would give, whether
// they are there before the copy starts or come while it waits. A copy through a block would write the same pieces in
// the second case: there the test shows only that the wait ends.
TEST_F(Streams, ACopyWritesWhatReadsOfABlockWouldGive) {
    // Room for 1'048'576 bytes, so no write is cut short and the recorded sizes are those of the
    // copy alone.
    m_io.room = 1 << 20;
    const auto produce = [this] {
        Produce(20'000);
        Produce(100);
        m_pipe->sclose(out);
    };
    for (const bool waits : {false, true}) {
        m_io.writes.clear();
        m_pipe = std::make_shared<producer_consumer_buffer>(m_tasks, 512);
        if (!waits)
            produce();
        const auto copied = basic_istream(m_pipe->make_reader())
                                .read_to_end(async_iio_stream::open_ostream(&m_io, m_tasks).streambuf());
        // Behind the copy's first step, which finds nothing.
        if (waits)
            m_pool->GetScheduler().Post(produce);
        EXPECT_EQ(copied.get(), 20'100u) << waits;
        // The pieces do not follow the two Produce calls: the first takes 16'384 of the 20'000
        // bytes, the second the remaining 3'616 and the 100 after them, 3'716 in all.
        EXPECT_EQ(m_io.writes, (std::vector<std::uint32_t>{basic_istream::kCopyBlockSize, 20'100 - 16'384})) << waits;
    }
}

/// Fails the post that it is told to fail, and hands the others on.
struct FailingScheduler final : pplx::scheduler_interface {
    explicit FailingScheduler(tasks::TaskScheduler scheduler) : next(std::move(scheduler)) {}

    void schedule(pplx::TaskProc_t work, void* argument) override {
        // The exchange clears the flag as it reads it, so exactly one post fails even if several
        // threads post at once.
        if (failNext.exchange(false))
            throw std::bad_alloc();
        next->schedule(work, argument);
    }

    const tasks::TaskScheduler next;
    std::atomic<bool> failNext = false;
};

TEST_F(Streams, ACopyThatCouldNotBeWokenHearsOfTheFailure) {
    // Only the pipe gets this scheduler. The copy's output stream and the test's own posts use
    // m_tasks, so the failure hits the wake-up and nothing else.
    const auto scheduler = std::make_shared<FailingScheduler>(m_tasks);
    m_pipe = std::make_shared<producer_consumer_buffer>(scheduler, 512);
    m_io.room = 1 << 20;
    const auto copied =
        basic_istream(m_pipe->make_reader()).read_to_end(async_iio_stream::open_ostream(&m_io, m_tasks).streambuf());
    vek::Event ended;
    copied.then([&](const pplx::task<std::uint64_t>&) { ended.Set(); }, m_tasks);
    // Behind the copy's first step, which finds nothing and waits.
    m_pool->GetScheduler().Post([&] {
        // Set on the pool's thread just before the bytes arrive, so the next post through the
        // pipe's scheduler is the one that wakes the copy. The exception must reach both the
        // producer here and the task of the copy.
        scheduler->failNext = true;
        EXPECT_THROW(Produce(basic_istream::kCopyBlockSize), std::bad_alloc);
    });
    // A bounded wait comes first, because get() on a copy that was never woken would hang the
    // test.
    ASSERT_OK(ended.Wait(kPatienceMs));
    EXPECT_THROW(copied.get(), std::bad_alloc);
}

TEST_F(Streams, AReaderWaitsForItsCountASyncOrTheEnd) {
    const auto first = m_pipe->getn(m_bytes, 100);
    Produce(40);
    EXPECT_FALSE(first.is_done());
    // Only 40 bytes are there and the pipe is still open, so a read of 41 that may not wait has no
    // answer yet. It takes nothing, and the sync below hands all 40 to the first reader.
    EXPECT_EQ(m_pipe->sgetn(m_bytes, 41), std::nullopt);
    m_pipe->sync().get();
    EXPECT_EQ(first.get(), 40u);

    *m_pipe->alloc(10) = 'y';
    // A second alloc is refused while the first is uncommitted. Of the 10 bytes allocated, the
    // commit below makes just one readable.
    EXPECT_THROW(m_pipe->alloc(1), std::logic_error);
    m_pipe->commit(1);
    const auto second = m_pipe->getn(m_bytes, 100);
    const auto third = m_pipe->getn(m_bytes, 100);
    // Both reads are waiting when the pipe closes: the second gets the one byte left, and the
    // third, with no data to return, gets the error given to close.
    m_pipe->close(out, std::make_exception_ptr(vek::ResultCodeException(vek::kLocked)));
    EXPECT_EQ(second.get(), 1u);
    EXPECT_RESULT(ResultOf([&] { return third.get(); }), vek::kLocked);
}

TEST_F(Streams, AFullBufferDrainsByReadingOrWhenItsReaderGoes) {
    streambuf reader = m_pipe->make_reader();
    // Fills the pipe to the brim, so when_drained has to wait until the read of 100 bytes makes
    // room.
    Produce(producer_consumer_buffer::kCapacity);
    const auto read = m_pipe->when_drained();
    EXPECT_FALSE(read.is_done());
    reader->sgetn(m_bytes, 100);
    EXPECT_TRUE(read.is_done());

    // Replaces the 100 bytes just read, so the pipe is full again.
    Produce(100);
    const auto abandoned = m_pipe->when_drained();
    EXPECT_FALSE(abandoned.is_done());
    // Drops the reader. Nobody will make room any more, so a producer that waits for it must be
    // released.
    reader = {};
    EXPECT_TRUE(abandoned.is_done());
}

}  // namespace
}  // namespace wirehub::test
