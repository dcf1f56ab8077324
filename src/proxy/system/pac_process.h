#pragma once

#include <filesystem>

#include "proxy/system/pac_script.h"

namespace wirehub::proxy {

/// The file name of the program that runs one script, beside the module, as the build names it.
inline constexpr const char* kPacRunnerFileName = WIREHUB_PAC_RUNNER;

/// How many scripts run at once in the process, each in a process of its own. The others wait for a turn, within
/// their own limit of time.
inline constexpr std::size_t kMostScriptsAtOnce = 4;

/// The runner beside the binary that holds this code.
std::filesystem::path FindPacRunner();

/// As RunPacScript, in the runner. The runner is killed when the limit of time passes (counted from the call, a wait
/// for a turn included) or the token is cancelled, and its address space and processor time are capped by the kernel:
/// the bound holds whatever the interpreter is busy with, a loop in its own native code included, and the calling
/// thread returns on time.
PacOutcome RunPacScriptApart(const std::filesystem::path& runner, vek::string_view_t script, vek::string_view_t url,
                             vek::string_view_t host, const vek::CancellationToken& token,
                             const PacLimits& limits = {});

/// The runner's main: reads one call from its standard input and writes the outcome to its standard output.
int ServePacCall(int argc, char** argv) noexcept;

}  // namespace wirehub::proxy
