#pragma once

#include <vek/thread_pool.h>

namespace wirehub::proxy {

/// The pools for detections and for blocking prompts.
inline constexpr vek::ThreadPoolSettings kProxyPoolSettings{.maxThreads = 6};

/// Owns a pool of the host and shuts it down, which waits for its tasks.
class ProxyThreadPoolFacade {
public:
    explicit ProxyThreadPoolFacade(vek::objptr_t<vek::IThreadPool> pool) noexcept : m_pool(std::move(pool)) {}
    ProxyThreadPoolFacade(const ProxyThreadPoolFacade&) = delete;
    ProxyThreadPoolFacade& operator=(const ProxyThreadPoolFacade&) = delete;
    ~ProxyThreadPoolFacade() { m_pool->Shutdown(); }

    vek::IThreadPool* Get() const noexcept { return m_pool.get(); }

    vek::result_t AddTask(vek::IThreadPoolTask* task, vek::IRequestController** handle = nullptr) const {
        return m_pool->AddTask(task, handle);
    }

private:
    const vek::objptr_t<vek::IThreadPool> m_pool;
};

}  // namespace wirehub::proxy
