#pragma once

// The task library, as every unit must include it: left alone, it ends the process when a task fails unobserved.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the library's own name for the hook.
#define _REPORT_PPLTASK_UNOBSERVED_EXCEPTION() static_cast<void>(0)

#include <pplx/pplxtasks.h>
