/*
 * Puts the IIO interface over a platform file and builds opening, whole-file reading and removal
 * beside it. The FileIo methods forward to the file and report its status as a result code,
 * whereas OpenFileIo and ReadWholeFile check such codes and throw.
 */
#include "vek/io/file_io.h"

#include <filesystem>

#include "vek/error/check.h"

namespace vek::system {

result_t FileIo::Close() noexcept {
    return Win32ErrorToResult(m_file.Close());
}

result_t FileIo::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
    std::size_t count = 0;
    const OsResult error = m_file.Read(buffer, size, count);
    // Set before the status is translated, so the caller gets the count of a failed read too.
    read = static_cast<std::uint32_t>(count);
    return Win32ErrorToResult(error);
}

result_t FileIo::Write(const void* data, std::uint32_t size, std::uint32_t& written) {
    std::size_t count = 0;
    const OsResult error = m_file.Write(data, size, count);
    written = static_cast<std::uint32_t>(count);
    return Win32ErrorToResult(error);
}

result_t FileIo::Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t& position) {
    return Win32ErrorToResult(m_file.Seek(static_cast<unsigned>(origin), offset, position));
}

result_t FileIo::Tell(std::uint64_t& position) {
    // A move by nothing from the current position reports it and leaves it alone.
    return Seek(SeekOrigin::kCurrent, 0, position);
}

result_t FileIo::GetSize(std::uint64_t& size) {
    return Win32ErrorToResult(m_file.GetSize(size));
}

result_t FileIo::SetSize(std::uint64_t size) {
    return Win32ErrorToResult(m_file.SetSize(size));
}

result_t FileIo::Flush() {
    return Win32ErrorToResult(m_file.Flush());
}

objptr_t<FileIo> OpenFileIo(string_view_t path, FileAccess access, FileDisposition disposition) {
    // The system call sees the path only up to its first zero character, so "a\0b" would open "a".
    VEK_REQUIRE(path.find('\0') == path.npos, kInvalidPathName);
    File file;
    VEK_CHECK_RESULT(Win32ErrorToResult(file.Open(string_t(path).c_str(), access, disposition)), "Create ", path);
    return MakeObject<FileIo>(std::move(file));
}

bytes_t ReadWholeFile(string_view_t path, std::uint64_t most) {
    constexpr std::uint64_t kSmallestRead = 4096;
    // A read takes a 32-bit count: the room left past 4 GiB would be cut to its low bits, maybe to none.
    constexpr std::size_t kLargestRead = std::size_t{1} << 30;
    const auto file = OpenFileIo(path, FileAccess::kRead, FileDisposition::kOpenExisting);
    std::uint64_t size = 0;
    VEK_CHECK_RESULT(file->GetSize(size), "File GetSize");
    VEK_REQUIRE(size <= most, kInvalidSize, path);

    // The size is only a hint: files of the kernel report none, and any file may change. One byte past `most` tells a
    // file that grew beyond it.
    const std::uint64_t room = most == UINT64_MAX ? most : most + 1;
    // The extra 4096 bytes let the read that finds the end fit without growing: a size of 10000
    // starts with 14096. With `most` at 100 the buffer stops at 101.
    bytes_t content(std::min(size + kSmallestRead, room));
    std::size_t length = 0;
    // `read` starts at 1 only to enter the loop; a read of no bytes is the end of the file.
    for (std::uint32_t read = 1; read != 0 && length < room; length += read) {
        // `length` is at least 1 and below `room` here, so the buffer really grows and the index
        // below stays valid.
        if (length == content.size())
            content.resize(std::min<std::uint64_t>(2 * length, room));
        const auto piece = static_cast<std::uint32_t>(std::min(content.size() - length, kLargestRead));
        VEK_CHECK_RESULT(file->Read(&content[length], piece, read), path);
    }
    VEK_REQUIRE(length <= most, kInvalidSize, path);
    content.resize(length);
    return content;
}

result_t RemoveAll(string_view_t path) {
    std::error_code error;
    // On failure remove_all returns the largest count, not 0, so `removed` means something only
    // beside a successful result.
    const bool removed = std::filesystem::remove_all(std::filesystem::path(path), error) != 0;
    const result_t result = ErrorCodeToResult(error);
    return vek::Succeeded(result) && !removed ? kFalse : result;
}

}  // namespace vek::system
