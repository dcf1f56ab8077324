#pragma once

#include <vek/implements.h>
#include <vek/thread_pool.h>

#include <mutex>
#include <thread>
#include <vector>

namespace wirehub::host {

/// Makes pools that start a thread whenever a task finds none idle, up to their limit.
///
/// A pool may be shut down from one of its own tasks. That thread cannot join itself, so it is left to the factory.
class ThreadPoolFactory final : public vek::Implements<vek::IThreadPoolFactory> {
public:
    ~ThreadPoolFactory() override;

    vek::result_t CreateThreadPool(const vek::ThreadPoolSettings& settings,
                                   vek::IThreadPoolContextFactory* contextFactory, vek::IThreadPool** out) override;

    void AdoptThread(std::thread thread);

    /// Waits for the adopted threads, which may still be running code of the module.
    void JoinAdoptedThreads();

private:
    std::mutex m_mutex;
    std::vector<std::thread> m_adopted;
};

}  // namespace wirehub::host
