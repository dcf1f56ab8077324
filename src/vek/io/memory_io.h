#pragma once

#include <vek/containers.h>
#include <vek/implements.h>
#include <vek/io.h>

namespace vek {

/// A growable stream in memory, of less than 4 GiB. The position may stand beyond the end.
class MemoryIo final : public Implements<IIO> {
public:
    explicit MemoryIo(string_view_t content = {}) : m_data(content) {}

    string_view_t Content() const noexcept { return m_data; }

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override;
    result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override;
    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override;
    result_t Tell(std::uint64_t& position) override;
    result_t GetSize(std::uint64_t& size) override;
    result_t SetSize(std::uint64_t size) override;
    result_t Flush() override { return kOk; }

private:
    std::string m_data;
    std::uint64_t m_position = 0;
};

}  // namespace vek
