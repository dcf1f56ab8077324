#pragma once

#include <vek/io.h>

#include "tasks/streams/streams.h"

namespace wirehub::streams {

/// A byte stream of the host as a buffer, for reading or for writing. Every operation calls the host on the calling
/// thread and blocks; a failure of the host is a vek::CheckResultFailedException with its result.
class async_iio_stream final : public basic_streambuf {
public:
    static basic_istream open_istream(vek::IIO* io, tasks::TaskScheduler scheduler);
    static basic_ostream open_ostream(vek::IIO* io, tasks::TaskScheduler scheduler);

    async_iio_stream(tasks::TaskScheduler scheduler, vek::IIO* io, openmode mode);

    bool is_open() const override { return static_cast<bool>(m_io); }
    std::uint64_t in_avail() const override;
    std::int64_t getpos(openmode direction) const override;
    std::uint64_t size() const override;
    std::int64_t seekoff(std::int64_t offset, seekdir origin, openmode direction) override;

private:
    std::size_t _putn(const std::uint8_t* data, std::size_t count) override;
    std::optional<std::size_t> _getn(std::uint8_t* data, std::size_t count, consume mode) override;

    std::uint64_t tell() const;

    const vek::objptr_t<vek::IIO> m_io;
};

}  // namespace wirehub::streams
