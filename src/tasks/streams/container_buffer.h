/*
 * Serves stream reads and writes straight from one container and one position. A reader starts at
 * 0 and a writer at the end, so new bytes follow the initial ones. Writes go through _alloc, which
 * makes room, and _commit, which moves the position. The position must stay within the container's
 * size, because in_avail subtracts without a check.
 */
#pragma once

#include <cstring>

#include "tasks/streams/streambuf.h"

namespace wirehub::streams {

/// A buffer over a vector of bytes or a string, which it owns: read from its start, or written from its end.
/// It takes no lock.
template <class Container>
class container_buffer final : public basic_streambuf {
public:
    static std::shared_ptr<container_buffer> create(Container data, openmode mode, tasks::TaskScheduler scheduler) {
        return std::make_shared<container_buffer>(std::move(data), mode, std::move(scheduler));
    }

    static std::shared_ptr<container_buffer> create(openmode mode, tasks::TaskScheduler scheduler) {
        return create({}, mode, std::move(scheduler));
    }

    container_buffer(Container data, openmode mode, tasks::TaskScheduler scheduler)
        : basic_streambuf(one_way(mode), std::move(scheduler)),
          m_data(std::move(data)),
          m_position((mode & in) ? 0 : m_data.size()) {}

    Container& collection() noexcept { return m_data; }

    std::uint64_t in_avail() const override { return m_data.size() - m_position; }
    std::uint64_t size() const override { return m_data.size(); }

    std::int64_t getpos(openmode direction) const override {
        return is_closed_for(direction) ? invalid_position : static_cast<std::int64_t>(m_position);
    }

    std::int64_t seekoff(std::int64_t offset, seekdir origin, openmode direction) override {
        const std::size_t base = origin == seekdir::beg ? 0 : origin == seekdir::cur ? m_position : m_data.size();
        // From position 4, an offset of -6 wraps in the unsigned sum and comes back as -2 in the
        // cast, which is refused below.
        const std::int64_t target = static_cast<std::int64_t>(base + offset);
        if (origin > seekdir::end || target < 0)
            return invalid_position;
        // A writer may seek past the end, and the gap is filled with zero bytes; a reader may go
        // as far as the end itself.
        if ((direction & out) && can_write())
            grow_to(target);
        else if (!(direction & in) || !can_read() || std::cmp_greater(target, m_data.size()))
            return invalid_position;
        m_position = target;
        return target;
    }

    // True with a null pointer means the end; false means that the buffer cannot be read. The
    // position stays until release.
    bool acquire(std::uint8_t*& data, std::size_t& count) override {
        count = can_read() ? in_avail() : 0;
        data = count != 0 ? current() : nullptr;
        return can_read();
    }

    void release(std::uint8_t* data, std::size_t count) override {
        if (data)
            m_position += count;
    }

private:
    std::uint8_t* current() noexcept { return reinterpret_cast<std::uint8_t*>(m_data.data()) + m_position; }

    void grow_to(std::size_t size) { m_data.resize(std::max(size, m_data.size())); }

    std::size_t _putn(const std::uint8_t* data, std::size_t count) override {
        std::memcpy(_alloc(count), data, count);
        _commit(count);
        return count;
    }

    std::optional<std::size_t> _getn(std::uint8_t* data, std::size_t count, consume mode) override {
        count = std::min<std::size_t>(count, in_avail());
        std::copy_n(current(), count, data);
        if (mode == consume::yes)
            m_position += count;
        return count;
    }

    // Growing may move the storage, so the pointer holds only until the next growth. After a seek
    // back, writing 3 bytes at position 4 of 10 overwrites and leaves the size at 10.
    std::uint8_t* _alloc(std::size_t count) override {
        grow_to(m_position + count);
        return current();
    }

    void _commit(std::size_t count) override { m_position += count; }

    Container m_data;
    std::size_t m_position;
};

}  // namespace wirehub::streams
