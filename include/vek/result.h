#pragma once

#include <cstdint>
#include <string_view>

namespace vek {

/// The outcome of an operation that crosses an interface.
/// Bit 31 marks a failure, bits 16 to 30 name the facility and bits 0 to 15 number the code within it.
using result_t = std::uint32_t;

constexpr bool Failed(result_t result) noexcept {
    return (result & 0x80000000) != 0;
}

constexpr bool Succeeded(result_t result) noexcept {
    return !Failed(result);
}

constexpr std::uint32_t FacilityOf(result_t result) noexcept {
    return (result >> 16) & 0x7fff;
}

// Facility 0: the framework.
inline constexpr result_t kOk = 0;
inline constexpr result_t kFalse = 1;
inline constexpr result_t kInterfaceNotSupported = 0x80000001;
inline constexpr result_t kUnexpected = 0x80000040;
inline constexpr result_t kOutOfMemory = 0x80000041;
inline constexpr result_t kNotSupported = 0x80000042;
inline constexpr result_t kNotImplemented = 0x80000043;
inline constexpr result_t kBufferTooSmall = 0x80000044;
inline constexpr result_t kAccessDenied = 0x80000045;
inline constexpr result_t kInvalidArgument = 0x80000046;
inline constexpr result_t kBadCast = 0x80000047;
inline constexpr result_t kNotMatched = 0x8000004a;
inline constexpr result_t kUnspecifiedError = 0x8000004b;
inline constexpr result_t kNotFound = 0x8000004c;
inline constexpr result_t kFound = 0x8000004d;
inline constexpr result_t kLocked = 0x8000004f;
inline constexpr result_t kNotLocked = 0x80000050;
inline constexpr result_t kOperationCancelled = 0x80000051;
inline constexpr result_t kMethodNotFound = 0x80000057;
inline constexpr result_t kStackIsEmpty = 0x80000058;
inline constexpr result_t kMediaError = 0x80000059;
inline constexpr result_t kInvalidSignature = 0x8000005a;
inline constexpr result_t kInvalidVersion = 0x8000005b;
inline constexpr result_t kInvalidSize = 0x8000005c;
inline constexpr result_t kInvalidType = 0x8000005d;
inline constexpr result_t kOutOfRange = 0x8000005e;
inline constexpr result_t kOutOfSpace = 0x80000062;
inline constexpr result_t kNotReady = 0x80000063;
inline constexpr result_t kLessThan = 0x80000064;
inline constexpr result_t kMoreThan = 0x80000065;
inline constexpr result_t kProhibited = 0x80000066;
inline constexpr result_t kAlreadyDone = 0x80000067;
inline constexpr result_t kNeedReboot = 0x80000068;
inline constexpr result_t kBasesCorrupted = 0x80000069;
inline constexpr result_t kInvalidState = 0x8000006a;
inline constexpr result_t kNotInitialized = 0x8000006b;
inline constexpr result_t kInsufficientResources = 0x8000006c;
inline constexpr result_t kReparsePointsProhibited = 0x8000006e;
inline constexpr result_t kInvalidResult = 0x80000071;
inline constexpr result_t kUnknownException = 0x80000072;
inline constexpr result_t kMetaInformationNotFound = 0x80000076;
inline constexpr result_t kNumericalTypeOverflow = 0x80000077;
inline constexpr result_t kFileIsTooBig = 0x80000078;
inline constexpr result_t kTraceLevelOk = 0x80000079;
inline constexpr result_t kTraceLevelProhibited = 0x8000007a;
inline constexpr result_t kClassNotFound = 0x80000100;
inline constexpr result_t kSettingsAreRequired = 0x80000101;
inline constexpr result_t kUnexpectedSettings = 0x80000102;
inline constexpr result_t kWrongSettingsType = 0x80000103;
inline constexpr result_t kWrongSettingsRevision = 0x80000104;
inline constexpr result_t kSettingsNotFound = 0x80000105;
inline constexpr result_t kObjectIsUntrusted = 0x80000106;
inline constexpr result_t kNoCurrentException = 0x80000150;
inline constexpr result_t kExceptionHasNoResultCode = 0x80000151;
inline constexpr result_t kExceptionWithSuccessResult = 0x80000152;
inline constexpr result_t kPropertyNotFound = 0x80000180;
inline constexpr result_t kOperationTimeout = 0x80000221;
inline constexpr result_t kInvalidSymbol = 0x80000300;
inline constexpr result_t kNonDecSymbol = 0x80000301;
inline constexpr result_t kNonHexSymbol = 0x80000302;
inline constexpr result_t kNonBase64Symbol = 0x80000303;
inline constexpr result_t kSyntaxError = 0x80000310;
inline constexpr result_t kGuidSyntaxError = 0x80000311;
inline constexpr result_t kOidSyntaxError = 0x80000312;
inline constexpr result_t kDatetimeSyntaxError = 0x80000313;

// Facility 1: the platform.
inline constexpr result_t kUnspecifiedPlatformError = 0x80010100;
inline constexpr result_t kInvalidHandle = 0x80010101;
inline constexpr result_t kFileNotFound = 0x80010102;
inline constexpr result_t kPathNotFound = 0x80010103;
inline constexpr result_t kSharingViolation = 0x80010104;
inline constexpr result_t kAlreadyExists = 0x80010105;
inline constexpr result_t kWaitAbandoned = 0x80010106;
inline constexpr result_t kSymbolNotFound = 0x80010107;
inline constexpr result_t kSxsIsIncorrect = 0x80010108;
inline constexpr result_t kInvalidPathName = 0x80010109;
inline constexpr result_t kAnonymousSecurityToken = 0x80010110;
inline constexpr result_t kPasswordIsInvalid = 0x80010111;
inline constexpr result_t kModuleNotFound = 0x80010112;
inline constexpr result_t kSystemImageBadSignature = 0x80010113;
inline constexpr result_t kCloudFileRequestAborted = 0x80010114;
inline constexpr result_t kMemoryMappingFailed = 0x80010115;
inline constexpr result_t kNetworkError = 0x80010116;
inline constexpr result_t kSystemImageBadFormat = 0x80010117;
inline constexpr result_t kSystemShutdownInProgress = 0x80010118;

/// The static text of a framework or platform code, or "Unknown result code".
constexpr std::string_view GetResultCodeText(result_t result) noexcept {
    // clang-format off
    switch (result) {
    case kOk: return "No error";
    case kFalse: return "False";
    case kInterfaceNotSupported: return "Interface not supported";
    case kUnexpected: return "Unexpected";
    case kOutOfMemory: return "Out of memory";
    case kNotSupported: return "Not supported";
    case kNotImplemented: return "Not implemented";
    case kBufferTooSmall: return "Buffer too small";
    case kAccessDenied: return "Access denied";
    case kInvalidArgument: return "Invalid argument";
    case kBadCast: return "Bad cast";
    case kNotMatched: return "Not matched";
    case kUnspecifiedError: return "Unspecified error";
    case kNotFound: return "Not found";
    case kFound: return "Found";
    case kLocked: return "Locked";
    case kNotLocked: return "Not locked";
    case kOperationCancelled: return "Operation cancelled";
    case kMethodNotFound: return "Method not found";
    case kStackIsEmpty: return "Stack is empty";
    case kMediaError: return "Media error";
    case kInvalidSignature: return "Invalid signature";
    case kInvalidVersion: return "Invalid version";
    case kInvalidSize: return "Invalid size";
    case kInvalidType: return "Invalid type";
    case kOutOfRange: return "Out of range";
    case kOutOfSpace: return "Out of space";
    case kNotReady: return "Not ready";
    case kLessThan: return "Less than";
    case kMoreThan: return "More than";
    case kProhibited: return "Prohibited";
    case kAlreadyDone: return "Already done";
    case kNeedReboot: return "Need reboot";
    case kBasesCorrupted: return "Bases corrupted";
    case kInvalidState: return "Invalid state";
    case kNotInitialized: return "Not initialized";
    case kInsufficientResources: return "Insufficient resources";
    case kReparsePointsProhibited: return "Reparse Points Prohibited";
    case kInvalidResult: return "Invalid result";
    case kUnknownException: return "Unknown exception";
    case kMetaInformationNotFound: return "Meta information not found";
    case kNumericalTypeOverflow: return "Numerical type overflow";
    case kFileIsTooBig: return "File is too big";
    case kTraceLevelOk: return "Trace level ok";
    case kTraceLevelProhibited: return "Trace level prohibited";
    case kClassNotFound: return "Class not found";
    case kSettingsAreRequired: return "Settings are required";
    case kUnexpectedSettings: return "Unexpected settings";
    case kWrongSettingsType: return "Wrong settings type";
    case kWrongSettingsRevision: return "Wrong settings revision";
    case kSettingsNotFound: return "Settings not found";
    case kObjectIsUntrusted: return "Object is untrusted";
    case kNoCurrentException: return "No current exception";
    case kExceptionHasNoResultCode: return "Exception has no result code";
    case kExceptionWithSuccessResult: return "Exception with successful result code";
    case kPropertyNotFound: return "Property not found";
    case kOperationTimeout: return "Operation timeout";
    case kInvalidSymbol: return "Invalid symbol";
    case kNonDecSymbol: return "Non dec symbol";
    case kNonHexSymbol: return "Non hex symbol";
    case kNonBase64Symbol: return "Non base64 symbol";
    case kSyntaxError: return "Syntax error";
    case kGuidSyntaxError: return "GUID syntax error";
    case kOidSyntaxError: return "OID syntax error";
    case kDatetimeSyntaxError: return "DateTime syntax error";
    case kUnspecifiedPlatformError: return "Unspecified platform error";
    case kInvalidHandle: return "Invalid handle";
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kSharingViolation: return "Sharing violation";
    case kAlreadyExists: return "Already exists";
    case kWaitAbandoned: return "Wait abandoned";
    case kSymbolNotFound: return "Symbol not found";
    case kSxsIsIncorrect: return "Sxs is incorrect";
    case kInvalidPathName: return "Invalid path name";
    case kAnonymousSecurityToken: return "Cannot open an anonymous level security token";
    case kPasswordIsInvalid: return "Password is invalid";
    case kModuleNotFound: return "Module not found";
    case kSystemImageBadSignature: return "System image bad signature";
    case kCloudFileRequestAborted: return "Cloud file request aborted";
    case kMemoryMappingFailed: return "Memory mapping failed";
    case kNetworkError: return "Network error";
    case kSystemImageBadFormat: return "System image bad format";
    case kSystemShutdownInProgress: return "System shutdown in progress";
    default: return "Unknown result code";
    }
    // clang-format on
}

}  // namespace vek
