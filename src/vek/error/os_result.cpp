/*
 * Maps error numbers of the operating system to result codes. Win32ErrorToResult unwraps a number
 * that already has the 0x8007xxxx form, looks it up in FindResult and wraps what the table does
 * not know. The other two functions fetch a number, from the last error or from an errno value,
 * and send it the same way.
 */
#include "vek/error/os_result.h"

#include <optional>

namespace vek {
namespace {

constexpr std::uint32_t kLargestErrorNumber = 0xffff;
constexpr result_t kWrappedError = 0x80070000;
// Leaves out bits 28 to 30 as well as the low half, so 0xD0070005 counts as wrapped just as
// 0x80070005 does.
constexpr result_t kWrappedErrorMask = 0x8fff0000;

std::optional<result_t> FindResult(OsResult error) noexcept {
    using enum platform::OsError;
    // The enumerators brought in above hide result codes of the same name, hence the "vek::"
    // before each code returned.
    switch (error) {
    case kSuccess:
        return vek::kOk;
    case kInvalidFunction:
    case kNotSupported:
        return vek::kNotSupported;
    case kFileNotFound:
        return vek::kFileNotFound;
    case kPathNotFound:
    case kBadNetworkPath:
    case kInvalidDirectory:
        return vek::kPathNotFound;
    case kAccessDenied:
        return vek::kAccessDenied;
    case kInvalidHandle:
        return vek::kInvalidHandle;
    case kNotEnoughMemory:
        return vek::kOutOfMemory;
    case kNotReady:
        return vek::kNotReady;
    case kBadLength:
        return vek::kInvalidSize;
    case kGeneralFailure:
        return vek::kUnspecifiedError;
    case kSharingViolation:
    case kLockViolation:
        return vek::kSharingViolation;
    case kFileExists:
    case kAlreadyExists:
        return vek::kAlreadyExists;
    case kInvalidParameter:
    case kBadArguments:
        return vek::kInvalidArgument;
    case kBufferOverflow:
    case kInsufficientBuffer:
    case kMoreData:
        return vek::kBufferTooSmall;
    case kDiskFull:
        return vek::kOutOfSpace;
    case kInvalidName:
        return vek::kInvalidPathName;
    case kModuleNotFound:
        return vek::kModuleNotFound;
    case kSymbolNotFound:
        return vek::kSymbolNotFound;
    case kBadImageFormat:
        return vek::kSystemImageBadFormat;
    case kCloudRequestAborted:
        return vek::kCloudFileRequestAborted;
    case kBadImageSignature:
        return vek::kSystemImageBadSignature;
    case kOperationAborted:
        return vek::kOperationCancelled;
    case kNotFound:
        return vek::kNotFound;
    case kAlreadyInitialized:
        return vek::kAlreadyDone;
    case kAnonymousToken:
        return vek::kAnonymousSecurityToken;
    case kInvalidIndex:
        return vek::kOutOfRange;
    case kNoSystemResources:
        return vek::kInsufficientResources;
    case kTimeout:
        return vek::kOperationTimeout;
    case kUnsupportedType:
        return vek::kInvalidType;
    case kBadSideBySide:
        return vek::kSxsIsIncorrect;
    default:
        return std::nullopt;
    }
}

}  // namespace

result_t Win32ErrorToResult(OsResult error) noexcept {
    auto number = static_cast<std::uint32_t>(error);
    // 0x80070005 becomes 5 here and gets the same answer from the table as a plain 5.
    if ((number & kWrappedErrorMask) == kWrappedError)
        number &= kLargestErrorNumber;
    // A larger number would spill into the upper bits of the wrapped form, so only its being a
    // failure or not is kept.
    if (number > kLargestErrorNumber)
        return Failed(number) ? kUnspecifiedPlatformError : kOk;
    // A number that the table lacks keeps its value: 0x1234 would become 0x80071234.
    return FindResult(OsResult{number}).value_or(kWrappedError | number);
}

result_t LastErrorToResult() noexcept {
    return Win32ErrorToResult(platform::LastError());
}

result_t ErrorCodeToResult(const std::error_code& error) noexcept {
    // The category is not looked at, so the value must be an errno number.
    return Win32ErrorToResult(platform::ErrorFromErrno(error.value()));
}

}  // namespace vek
