/*
 * Implements the IIO interface over a string, with one position that reads, writes and seeks
 * share. A read beyond the end yields no bytes; a write there first grows the string through
 * SetSize, which fills the gap with zero bytes.
 */
#include "vek/io/memory_io.h"

#include <algorithm>

#include "vek/error/guard.h"
#include "vek/trace/prefixed_tracer.h"

namespace vek {
namespace {

constexpr std::uint64_t kLargestSize = std::numeric_limits<std::uint32_t>::max();

}  // namespace

result_t MemoryIo::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
    // std::string::copy throws for a position beyond the end, which Seek allows.
    read = m_position < m_data.size()
               ? static_cast<std::uint32_t>(m_data.copy(static_cast<char*>(buffer), size, m_position))
               : 0;
    m_position += read;
    return kOk;
}

result_t MemoryIo::Write(const void* data, std::uint32_t size, std::uint32_t& written) {
    written = 0;
    // Subtracting avoids the overflow that `m_position + size` could have after a far Seek.
    if (m_position > kLargestSize - size)
        return kOutOfMemory;
    // The maximum keeps the tail when overwriting: 3 bytes at position 2 of 10 leave 10.
    if (const result_t result = SetSize(std::max(m_position + size, m_data.size())); Failed(result))
        return result;
    std::copy_n(static_cast<const char*>(data), size, &m_data[m_position]);
    m_position += written = size;
    return kOk;
}

result_t MemoryIo::Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t& position) {
    std::uint64_t target = origin == SeekOrigin::kBegin ? offset : 0;
    if (origin == SeekOrigin::kCurrent || origin == SeekOrigin::kEnd) {
        // Position 5 with offset -6 fails here and leaves the position as it was.
        if (__builtin_add_overflow(origin == SeekOrigin::kEnd ? m_data.size() : m_position, offset, &target))
            return kInvalidArgument;
    }
    position = m_position = target;
    return kOk;
}

result_t MemoryIo::Tell(std::uint64_t& position) {
    position = m_position;
    return kOk;
}

result_t MemoryIo::GetSize(std::uint64_t& size) {
    size = m_data.size();
    return kOk;
}

result_t MemoryIo::SetSize(std::uint64_t size) {
    if (size > kLargestSize)
        return kOutOfMemory;
    return Guard(NullTracer(), [&] { m_data.resize(size); });
}

}  // namespace vek
