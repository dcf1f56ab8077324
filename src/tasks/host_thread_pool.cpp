/*
 * Has the host create a thread pool, through the factory that its service locator provides. Either
 * step throws when it fails, so no pool is returned then.
 */
#include "tasks/host_thread_pool.h"

#include "vek/error/check.h"

namespace wirehub::tasks {

vek::objptr_t<vek::IThreadPool> CreateThreadPoolFromLocator(vek::IServiceLocator* locator,
                                                            vek::IThreadPoolContextFactory* contextFactory,
                                                            std::uint32_t maxThreads) {
    vek::objptr_t<vek::IThreadPoolFactory> factory;
    VEK_CHECK_RESULT(vek::GetInterface(locator, factory), "GetInterface IThreadPoolFactory");
    vek::objptr_t<vek::IThreadPool> pool;
    VEK_CHECK_RESULT(factory->CreateThreadPool({.maxThreads = maxThreads}, contextFactory, pool.put()),
                     "CreateThreadPool");
    // The factory's reference ends here, while the pool's passes to the caller.
    return pool;
}

}  // namespace wirehub::tasks
