#pragma once

#include <vek/service_locator.h>
#include <vek/thread_pool.h>

namespace wirehub::tasks {

/// A pool of the host's threads. Throws when the host has no pool factory or refuses.
vek::objptr_t<vek::IThreadPool> CreateThreadPoolFromLocator(vek::IServiceLocator* locator,
                                                            vek::IThreadPoolContextFactory* contextFactory = nullptr,
                                                            std::uint32_t maxThreads = 2);

}  // namespace wirehub::tasks
