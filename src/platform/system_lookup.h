#pragma once

#include <vek/ip_address.h>
#include <vek/result.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/name_service.h"

namespace platform {

/// What the system's resolver said of one name.
struct SystemAnswer {
    LookupStatus status = LookupStatus::kFailed;
    std::vector<vek::network::IpAddress> addresses;
    /// From when the system was asked, which may be before the caller joined the lookup.
    std::chrono::steady_clock::duration took{};
    /// Why the system was not asked, or its answer not kept: kOutOfMemory, with kFailed.
    vek::result_t failure = vek::kOk;
};

/// Runs once with the answer. It must hold what it touches, and neither throw nor block.
using SystemAnswerHandler = std::function<void(const SystemAnswer&)>;

/// Asks the system's resolver for the addresses of `name`, of both families as far as the machine has addresses of
/// them, on a thread of the lookup's own. Safe from any thread.
///
/// The system cannot be interrupted, and asks each of its servers for seconds before it gives up (10 s against one
/// that never answers). So nobody waits for the thread: a caller that gives up only stops listening, and the module
/// stays loaded until the thread has returned. Callers for a name whose lookup runs join it, so that a name that does
/// not resolve costs one thread, and no caller waits behind another's name.
///
/// `done` runs on the lookup's thread; or on this one before the call returns, with kOutOfMemory, when no thread
/// starts. When `done` itself cannot be kept, this throws and nothing is left behind.
void LookUpSystemAddresses(std::string_view name, SystemAnswerHandler done);

}  // namespace platform
