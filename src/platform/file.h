#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/descriptor.h"

namespace platform {

enum class FileAccess { kRead = 1, kWrite = 2, kReadWrite = 3 };

enum class FileDisposition { kCreateAlways = 1, kCreateNew, kOpenAlways, kOpenExisting, kTruncateExisting };

/// An open file. It is not inherited by other programs.
class File {
public:
    File() noexcept = default;
    explicit File(Descriptor descriptor) noexcept : m_descriptor(std::move(descriptor)) {}

    OsError Open(const char* path, FileAccess access, FileDisposition disposition) noexcept;
    OsError Close() noexcept { return m_descriptor.Close(); }

    OsError Read(void* buffer, std::size_t size, std::size_t& read) noexcept;

    /// Writes everything, or fails.
    OsError Write(const void* data, std::size_t size, std::size_t& written) noexcept;

    /// `origin` is 0 for the beginning, 1 for the current position and 2 for the end.
    OsError Seek(unsigned origin, std::int64_t offset, std::uint64_t& position) noexcept;
    OsError GetSize(std::uint64_t& size) noexcept;
    OsError SetSize(std::uint64_t size) noexcept;
    OsError Flush() noexcept;

    bool IsOpen() const noexcept { return static_cast<bool>(m_descriptor); }

private:
    Descriptor m_descriptor;
};

/// Writes everything to a descriptor that the caller keeps, or fails. A pipe whose reader has gone fails with EPIPE
/// alone: it raises no SIGPIPE, which would end the process.
OsError WriteAll(int descriptor, const void* data, std::size_t size, std::size_t& written) noexcept;

/// Atomically replaces whatever `to` named.
OsError RenameFile(const char* from, const char* to) noexcept;
OsError RemoveFile(const char* path) noexcept;

/// Waits for the exclusive lock of the file at `path`, made where it is missing, and holds it while `held` stays open.
/// Every process that locks the same file so honours it. A symbolic link at `path` is not followed.
OsError LockFile(const char* path, Descriptor& held) noexcept;

}  // namespace platform
