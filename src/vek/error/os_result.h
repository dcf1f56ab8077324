#pragma once

#include <vek/result.h>

#include "platform/os_error.h"

namespace vek {

/// A status of the operating system, as exceptions carry it in the property "os.result".
using OsResult = platform::OsError;

/// The result code of a system error. One without a code of its own becomes 0x8007xxxx.
result_t Win32ErrorToResult(OsResult error) noexcept;

result_t LastErrorToResult() noexcept;

}  // namespace vek
