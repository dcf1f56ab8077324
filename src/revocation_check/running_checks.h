#pragma once

#include <vek/request_controller.h>

#include <mutex>
#include <vector>

namespace wirehub::revocation {

/// The checks that a facade has to end before it goes. Safe from any thread.
class RunningChecks {
public:
    using Checks = std::vector<vek::objptr_t<vek::IRequestController>>;

    void Add(vek::IRequestController* check) {
        const std::lock_guard lock(m_mutex);
        m_checks.emplace_back(check);
    }

    /// The caller holds a reference of its own.
    void Remove(vek::IRequestController* check) noexcept {
        const std::lock_guard lock(m_mutex);
        std::erase(m_checks, check);
    }

    Checks TakeAll() noexcept {
        const std::lock_guard lock(m_mutex);
        return std::move(m_checks);
    }

private:
    std::mutex m_mutex;
    Checks m_checks;
};

}  // namespace wirehub::revocation
