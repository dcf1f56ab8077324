/*
 * Translates errno values into the OsError numbering. Several errno values share one result, so
 * the translation cannot be reversed.
 */
#include "platform/os_error.h"

#include <cerrno>

namespace platform {

OsError ErrorFromErrno(int error) noexcept {
    switch (error) {
    case 0:
        return OsError::kSuccess;
    // ENOENT also stands for a missing directory on the way to the file, so that case gives
    // kFileNotFound too; kPathNotFound is left for a component that is not a directory.
    case ENOENT:
        return OsError::kFileNotFound;
    case ENOTDIR:
        return OsError::kPathNotFound;
    case EMFILE:
    case ENFILE:
        return OsError::kTooManyOpenFiles;
    case EPERM:
    case EACCES:
    // Opening a directory for writing fails with EISDIR, which callers see as a denied access.
    case EISDIR:
        return OsError::kAccessDenied;
    case EBADF:
        return OsError::kInvalidHandle;
    case ENOMEM:
        return OsError::kNotEnoughMemory;
    case EROFS:
        return OsError::kWriteProtected;
    case EBUSY:
    case ETXTBSY:
        return OsError::kSharingViolation;
    case ENOSYS:
    case EOPNOTSUPP:
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
        return OsError::kNotSupported;
    case EEXIST:
        return OsError::kFileExists;
    case EINVAL:
        return OsError::kInvalidParameter;
    case ENOSPC:
    case EDQUOT:
        return OsError::kDiskFull;
    case ERANGE:
        return OsError::kInsufficientBuffer;
    // Besides a loop of links, this is what open reports for a symbolic link under O_NOFOLLOW.
    case ELOOP:
        return OsError::kInvalidName;
    case ENOTEMPTY:
        return OsError::kDirectoryNotEmpty;
    case ENOEXEC:
        return OsError::kBadImageFormat;
    case ENAMETOOLONG:
        return OsError::kNameTooLong;
    case EFBIG:
        return OsError::kFileTooLarge;
    case ECANCELED:
        return OsError::kOperationAborted;
    case EIO:
        return OsError::kDeviceError;
    case ENODEV:
    case ENXIO:
    case ESRCH:
        return OsError::kNotFound;
    case EAGAIN:
    case ENOBUFS:
        return OsError::kNoSystemResources;
    case ETIMEDOUT:
        return OsError::kTimeout;
    // An errno without a case of its own still yields a failure, never kSuccess.
    default:
        return OsError::kGeneralFailure;
    }
}

// Call it directly after the failed call, since any later library call may overwrite errno.
OsError LastError() noexcept {
    return ErrorFromErrno(errno);
}

}  // namespace platform
