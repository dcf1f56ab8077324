#pragma once

#include <vek/containers.h>
#include <vek/implements.h>
#include <vek/io.h>

#include "platform/file.h"

namespace vek::system {

using platform::File;
using platform::FileAccess;
using platform::FileDisposition;

/// A stream over a file, which it closes when it goes.
class FileIo final : public Implements<IIO> {
public:
    explicit FileIo(File file) noexcept : m_file(std::move(file)) {}

    result_t Close() noexcept;

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override;
    result_t Write(const void* data, std::uint32_t size, std::uint32_t& written) override;
    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t& position) override;
    result_t Tell(std::uint64_t& position) override;
    result_t GetSize(std::uint64_t& size) override;
    result_t SetSize(std::uint64_t size) override;
    result_t Flush() override;

private:
    File m_file;
};

/// Throws with the system's result and "Create ".
objptr_t<FileIo> OpenFileIo(string_view_t path, FileAccess access, FileDisposition disposition);

/// The whole content of a file. Throws with the system's result, and with kInvalidSize for one of more than `most`
/// bytes, of which it reads no more than that.
bytes_t ReadWholeFile(string_view_t path, std::uint64_t most = UINT64_MAX);

/// Removes what `path` names, a folder with all it holds; a symbolic link goes itself, and nothing it leads to. The
/// system's result, or kFalse where nothing was there.
result_t RemoveAll(string_view_t path);

}  // namespace vek::system
