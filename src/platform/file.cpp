/*
 * Opens, reads, writes, locks, renames and removes files through system calls, and turns their
 * failures into OsError values. Reading passes on the result of one call, whereas writing repeats
 * until all bytes are out and keeps a broken pipe from raising a signal in the process. For that,
 * a guard blocks SIGPIPE before the first write and restores the thread's mask after the last.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <optional>

namespace platform {
namespace {

constexpr mode_t kCreationMode = 0666;

// Must directly follow the call it judges, before another can change errno.
OsError ErrorUnless(bool succeeded) noexcept {
    return succeeded ? OsError::kSuccess : LastError();
}

/// Keeps a write to a pipe whose reader has gone from raising SIGPIPE, which would end the host's process, so that the
/// write fails with EPIPE alone. It blocks the signal on the calling thread only, and leaves one that was pending
/// before.
class PipeSignalBlock {
public:
    PipeSignalBlock() noexcept {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        // Asked before writing, so that Discard can tell a signal that was already pending from a
        // new one.
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }

    PipeSignalBlock(const PipeSignalBlock&) = delete;
    PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

    // A signal still pending here would be delivered on unblocking, so Discard has to run earlier.
    ~PipeSignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

    /// Takes back the signal that a write failing with EPIPE has raised.
    void Discard() const noexcept {
        const timespec now{};
        if (!m_wasPending)
            ::sigtimedwait(&m_pipe, nullptr, &now);
    }

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_wasPending;
};

std::optional<int> CreationFlags(FileDisposition disposition) noexcept {
    switch (disposition) {
    case FileDisposition::kCreateAlways:
        return O_CREAT | O_TRUNC;
    case FileDisposition::kCreateNew:
        return O_CREAT | O_EXCL;
    case FileDisposition::kOpenAlways:
        return O_CREAT;
    case FileDisposition::kOpenExisting:
        return 0;
    case FileDisposition::kTruncateExisting:
        return O_TRUNC;
    }
    // Reached by numbers outside the enum. An empty optional is needed, as 0 is a valid result.
    return std::nullopt;
}

}  // namespace

OsError File::Open(const char* path, FileAccess access, FileDisposition disposition) noexcept {
    const auto creation = CreationFlags(disposition);
    // Checked before Close, so a bad disposition leaves the open file as it was.
    if (!creation)
        return OsError::kInvalidParameter;
    Close();
    const int mode = access == FileAccess::kRead ? O_RDONLY : access == FileAccess::kWrite ? O_WRONLY : O_RDWR;
    m_descriptor = Descriptor(TEMP_FAILURE_RETRY(::open(path, mode | *creation | O_CLOEXEC, kCreationMode)));
    return ErrorUnless(IsOpen());
}

OsError File::Read(void* buffer, std::size_t size, std::size_t& read) noexcept {
    const ssize_t count = TEMP_FAILURE_RETRY(::read(m_descriptor.Get(), buffer, size));
    // 0 with success means the end of the file, if `size` isn't 0.
    read = count < 0 ? 0 : count;
    return ErrorUnless(count >= 0);
}

OsError File::Write(const void* data, std::size_t size, std::size_t& written) noexcept {
    return WriteAll(m_descriptor.Get(), data, size, written);
}

OsError WriteAll(int descriptor, const void* data, std::size_t size, std::size_t& written) noexcept {
    const PipeSignalBlock pipeSignal;
    for (written = 0; written < size;) {
        // A write may be short: if 4096 of 10000 bytes go out, the next starts at 4096 with 5904
        // left. On failure `written` tells how many went out before.
        const ssize_t count =
            TEMP_FAILURE_RETRY(::write(descriptor, static_cast<const char*>(data) + written, size - written));
        if (count < 0) {
            // Taken before Discard, whose call may change errno.
            const OsError error = LastError();
            if (errno == EPIPE)
                pipeSignal.Discard();
            return error;
        }
        written += count;
    }
    return OsError::kSuccess;
}

OsError File::Seek(unsigned origin, std::int64_t offset, std::uint64_t& position) noexcept {
    // Indexed by `origin`: 0, 1 and 2 for the start, the current place and the end.
    constexpr int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin >= std::size(kOrigins))
        return OsError::kInvalidParameter;
    const off_t reached = ::lseek(m_descriptor.Get(), offset, kOrigins[origin]);
    if (reached < 0)
        return errno == ESPIPE ? OsError::kNotSupported : LastError();
    position = reached;
    return OsError::kSuccess;
}

OsError File::GetSize(std::uint64_t& size) noexcept {
    struct stat status {};
    if (::fstat(m_descriptor.Get(), &status) != 0)
        return LastError();
    size = status.st_size;
    return OsError::kSuccess;
}

OsError File::SetSize(std::uint64_t size) noexcept {
    // Growing fills with zeros; the read and write position stays.
    return ErrorUnless(::ftruncate(m_descriptor.Get(), static_cast<off_t>(size)) == 0);
}

OsError File::Flush() noexcept {
    // A pipe or a terminal has nothing to flush, and says so with EINVAL.
    return ErrorUnless(::fsync(m_descriptor.Get()) == 0 || errno == EINVAL);
}

OsError RenameFile(const char* from, const char* to) noexcept {
    // An existing `to` is replaced.
    return ErrorUnless(std::rename(from, to) == 0);
}

OsError RemoveFile(const char* path) noexcept {
    return ErrorUnless(::unlink(path) == 0);
}

// Waits until no one else holds the lock, then hands it to the caller, who keeps it as long as
// `held` stays open. On failure `held` is unchanged. A symbolic link at `path` is refused.
OsError LockFile(const char* path, Descriptor& held) noexcept {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
    // One that may not be written can still be locked.
    Descriptor file(TEMP_FAILURE_RETRY(::open(path, O_RDWR | O_CREAT | kFlags, 0600)));
    if (!file)
        file = Descriptor(TEMP_FAILURE_RETRY(::open(path, O_RDONLY | kFlags)));
    if (!file || TEMP_FAILURE_RETRY(::flock(file.Get(), LOCK_EX)) != 0)
        return LastError();
    held = std::move(file);
    return OsError::kSuccess;
}

}  // namespace platform
