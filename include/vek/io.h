#pragma once

#include <vek/object.h>

namespace vek {

enum class SeekOrigin : std::uint32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

/// A byte stream, used by one thread at a time.
struct IIO : Interface<10> {
    /// A count of 0 in `read` marks the end.
    virtual result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) = 0;
    virtual result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) = 0;
    virtual result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t& position) = 0;
    virtual result_t Tell(std::uint64_t& position) = 0;
    virtual result_t GetSize(std::uint64_t& size) = 0;
    virtual result_t SetSize(std::uint64_t size) = 0;
    virtual result_t Flush() = 0;
};

}  // namespace vek
