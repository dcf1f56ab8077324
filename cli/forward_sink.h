#pragma once

#include <vek/implements.h>
#include <vek/io.h>

#include "platform/file.h"

namespace wirehub::cli {

/// The sink of one request whose bytes cannot be taken back, as on a pipe.
class ForwardSink final : public vek::Implements<vek::IIO> {
public:
    explicit ForwardSink(platform::File& file) noexcept : m_file(file) {}

    vek::result_t Read(void*, std::uint32_t, std::uint32_t&) override { return vek::kNotSupported; }
    vek::result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override;
    vek::result_t Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override;
    vek::result_t Tell(std::uint64_t& position) override { return GetSize(position); }
    vek::result_t GetSize(std::uint64_t& size) override;
    vek::result_t SetSize(std::uint64_t size) override { return size == m_size ? vek::kOk : vek::kNotSupported; }
    vek::result_t Flush() override { return vek::kOk; }

private:
    platform::File& m_file;
    std::uint64_t m_size = 0;
};

}  // namespace wirehub::cli
