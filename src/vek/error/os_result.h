#pragma once

#include <vek/result.h>

#include <system_error>

#include "platform/os_error.h"

namespace vek {

/// A status of the operating system, as exceptions carry it in the property "os.result".
using OsResult = platform::OsError;

/// The result code of a system error. One without a code of its own becomes 0x8007xxxx.
result_t Win32ErrorToResult(OsResult error) noexcept;

result_t LastErrorToResult() noexcept;

/// The result code of an error that carries an errno value, as std::filesystem reports one; kOk for none.
result_t ErrorCodeToResult(const std::error_code& error) noexcept;

}  // namespace vek
