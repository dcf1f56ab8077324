#pragma once

#include <vek/implements.h>
#include <vek/thread_pool.h>

#include <functional>

namespace wirehub::test {

/// A function as a task for the host's pools and timers.
class PoolTask final : public vek::Implements<vek::IThreadPoolTask> {
public:
    explicit PoolTask(std::function<void()> work) : m_work(std::move(work)) {}

    bool Run() override {
        m_work();
        return true;
    }

private:
    const std::function<void()> m_work;
};

}  // namespace wirehub::test
