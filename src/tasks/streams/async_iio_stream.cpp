/*
 * Maps stream operations onto the blocking calls of a host stream. Reads, writes and seeks share
 * the host's one position, and nothing is buffered here, so in_avail and getpos ask the host
 * afresh. Failed results throw through VEK_CHECK_RESULT, except in seekoff, which returns
 * invalid_position.
 */
#include "tasks/streams/async_iio_stream.h"

#include "vek/error/check.h"

namespace wirehub::streams {
namespace {

// The host's calls count in 32 bits. A larger request is cut to 4294967295 bytes, and the count
// returned by the read or write tells the caller how far it got.
std::uint32_t ClampToCall(std::size_t count) noexcept {
    return static_cast<std::uint32_t>(std::min<std::size_t>(count, UINT32_MAX));
}

}  // namespace

basic_istream async_iio_stream::open_istream(vek::IIO* io, tasks::TaskScheduler scheduler) {
    return basic_istream(std::make_shared<async_iio_stream>(std::move(scheduler), io, in));
}

basic_ostream async_iio_stream::open_ostream(vek::IIO* io, tasks::TaskScheduler scheduler) {
    return basic_ostream(std::make_shared<async_iio_stream>(std::move(scheduler), io, out));
}

async_iio_stream::async_iio_stream(tasks::TaskScheduler scheduler, vek::IIO* io, openmode mode)
    : basic_streambuf(one_way(mode), std::move(scheduler)), m_io(io) {}

std::uint64_t async_iio_stream::in_avail() const {
    const std::uint64_t position = tell();
    const std::uint64_t total = size();
    VEK_REQUIRE(position <= total, vek::kNumericalTypeOverflow);
    return total - position;
}

std::int64_t async_iio_stream::getpos(openmode direction) const {
    return is_closed_for(direction) ? invalid_position : static_cast<std::int64_t>(tell());
}

std::uint64_t async_iio_stream::size() const {
    std::uint64_t total = 0;
    VEK_CHECK_RESULT(m_io->GetSize(total));
    return total;
}

// The cast needs seekdir and vek::SeekOrigin to number their origins alike. The direction is
// ignored, as there is one position.
std::int64_t async_iio_stream::seekoff(std::int64_t offset, seekdir origin, openmode) {
    std::uint64_t position = 0;
    if (origin > seekdir::end || vek::Failed(m_io->Seek(static_cast<vek::SeekOrigin>(origin), offset, position)))
        return invalid_position;
    return static_cast<std::int64_t>(position);
}

std::size_t async_iio_stream::_putn(const std::uint8_t* data, std::size_t count) {
    std::uint32_t written = 0;
    VEK_CHECK_RESULT(m_io->Write(data, ClampToCall(count), written));
    return written;
}

std::optional<std::size_t> async_iio_stream::_getn(std::uint8_t* data, std::size_t count, consume mode) {
    std::uint32_t read = 0;
    VEK_CHECK_RESULT(m_io->Read(data, ClampToCall(count), read));
    // Peeking steps back by what was read, not by what was asked for. The widening comes before
    // the minus: 10 gives -10, where a 32-bit unsigned negation would give 4294967286.
    if (std::uint64_t position = 0; mode == consume::no)
        VEK_CHECK_RESULT(m_io->Seek(vek::SeekOrigin::kCurrent, -std::int64_t{read}, position));
    return read;
}

std::uint64_t async_iio_stream::tell() const {
    std::uint64_t position = 0;
    VEK_CHECK_RESULT(m_io->Tell(position));
    return position;
}

}  // namespace wirehub::streams
