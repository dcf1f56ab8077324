#include "cli/forward_sink.h"

#include "vek/error/os_result.h"

namespace wirehub::cli {

vek::result_t ForwardSink::Write(const void* data, std::uint32_t size, std::uint32_t& written) {
    std::size_t count = size;
    const vek::OsResult error = m_file.Write(data, size, count);
    m_size += count;
    written = static_cast<std::uint32_t>(count);
    return vek::Win32ErrorToResult(error);
}

vek::result_t ForwardSink::Seek(vek::SeekOrigin origin, std::int64_t offset, std::uint64_t& position) {
    const std::uint64_t target = (origin == vek::SeekOrigin::kBegin ? 0 : m_size) + offset;
    return target == m_size ? GetSize(position) : vek::kNotSupported;
}

vek::result_t ForwardSink::GetSize(std::uint64_t& size) {
    size = m_size;
    return vek::kOk;
}

}  // namespace wirehub::cli
