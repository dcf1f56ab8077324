#pragma once

#include <vek/service_locator.h>
#include <vek/thread_pool.h>
#include <vek/tracer.h>

namespace wirehub::http_client {

/// A pool of the host's threads that may call OpenSSL: each frees its share of that library's state as it ends.
vek::objptr_t<vek::IThreadPool> CreateCryptoThreadPool(vek::IServiceLocator* locator, vek::ITracer* tracer,
                                                       std::uint32_t maxThreads);

/// The threads on which the requests of one factory take their steps and call back. Destruction waits for them.
class ThreadPoolFacade {
public:
    ThreadPoolFacade(vek::IServiceLocator* locator, vek::ITracer* tracer);
    ThreadPoolFacade(const ThreadPoolFacade&) = delete;
    ThreadPoolFacade& operator=(const ThreadPoolFacade&) = delete;
    ~ThreadPoolFacade();

    vek::result_t AddThreadPoolTask(vek::IThreadPoolTask* task) const;

private:
    const vek::objptr_t<vek::ITracer> m_tracer;
    const vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::http_client
