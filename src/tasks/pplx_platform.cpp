// What the task library's headers leave to its binary. That binary starts threads which would outlive the module.

#include <pthread.h>
#include <vek/pplx.h>

#include <thread>

namespace pplx {
namespace {

/// A continuation that names no scheduler runs on the thread that completes its task.
struct InlineScheduler final : scheduler_interface {
    void schedule(TaskProc_t procedure, void* argument) override { procedure(argument); }
};

constinit InlineScheduler inlineScheduler;

}  // namespace

std::shared_ptr<scheduler_interface> get_ambient_scheduler() {
    return {std::shared_ptr<void>(), &inlineScheduler};
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the library declares it so.
void set_ambient_scheduler(std::shared_ptr<scheduler_interface>) {
    throw invalid_operation("Scheduler cannot be initialized now");
}

long details::platform::GetCurrentThreadId() {
    return static_cast<long>(::pthread_self());
}

void details::platform::YieldExecution() {
    std::this_thread::yield();
}

}  // namespace pplx
