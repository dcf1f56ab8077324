#pragma once

#include <cstdint>

namespace platform {

/// A system failure, in the numbering from which the framework derives its result codes.
/// Any 32-bit value may occur; only those that the module tells apart are named.
enum class OsError : std::uint32_t {
    kSuccess = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kWriteProtected = 19,
    kNotReady = 21,
    kBadLength = 24,
    kGeneralFailure = 31,
    kSharingViolation = 32,
    kLockViolation = 33,
    kNotSupported = 50,
    kBadNetworkPath = 53,
    kFileExists = 80,
    kInvalidParameter = 87,
    kBufferOverflow = 111,
    kDiskFull = 112,
    kInsufficientBuffer = 122,
    kInvalidName = 123,
    kModuleNotFound = 126,
    kSymbolNotFound = 127,
    kNegativeSeek = 131,
    kDirectoryNotEmpty = 145,
    kBadArguments = 160,
    kAlreadyExists = 183,
    kBadImageFormat = 193,
    kNameTooLong = 206,
    kFileTooLarge = 223,
    kMoreData = 234,
    kInvalidDirectory = 267,
    kCloudRequestAborted = 393,
    kBadImageSignature = 637,
    kOperationAborted = 995,
    kDeviceError = 1117,
    kNotFound = 1168,
    kAlreadyInitialized = 1247,
    kAnonymousToken = 1347,
    kInvalidIndex = 1413,
    kNoSystemResources = 1450,
    kTimeout = 1460,
    kUnsupportedType = 1630,
    kBadSideBySide = 14001,
};

OsError ErrorFromErrno(int error) noexcept;

/// The failure of the calling thread's last system call.
OsError LastError() noexcept;

}  // namespace platform
