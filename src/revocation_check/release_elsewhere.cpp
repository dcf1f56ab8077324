#include "revocation_check/release_elsewhere.h"

#include <vek/implements.h>

#include "platform/pinned_thread.h"
#include "tasks/host_thread_pool.h"
#include "vek/error/guard.h"

namespace wirehub::revocation {
namespace {

/// The only task of a pool of its own. While it lives, the module counts as in use.
class ReleaseTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    bool Run() override {
        owner.reset();
        if (pool)
            std::exchange(pool, nullptr)->Shutdown();
        return true;
    }

    std::shared_ptr<void> owner;
    vek::objptr_t<vek::IThreadPool> pool;
};

}  // namespace

void ReleaseElsewhere(vek::IServiceLocator* locator, std::shared_ptr<void> owner) noexcept {
    vek::Guard(locator, [&] {
        const auto task = vek::MakeObject<ReleaseTask>();
        task->owner = std::move(owner);
        const vek::result_t queued = vek::Guard(locator, [&] {
            task->pool = tasks::CreateThreadPoolFromLocator(locator, nullptr, 1);
            return vek::objptr_t(task->pool)->AddTask(task.get(), nullptr);
        });
        // A host that is shutting down has no more pools to give, and may unload the module as soon as the owner
        // is gone. Should no thread start either, the owner goes on this one.
        if (vek::Failed(queued))
            platform::StartPinnedThread([task] { task->Run(); });
    });
}

}  // namespace wirehub::revocation
