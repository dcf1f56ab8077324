#pragma once

#include "tasks/scoped_timeout.h"

namespace wirehub::http::engine {

/// The connect time-out of a request. It runs across several stages, whenever the request is on its way to a server,
/// and rests while it talks to one or waits for a person. It borrows what it is given.
class ConnectTimer {
public:
    ConnectTimer(tasks::Scheduler& scheduler, const vek::CancellationSource& source, vek::TracerRef tracer,
                 tasks::TimeoutMs timeout) noexcept
        : m_scheduler(scheduler), m_source(source), m_tracer(tracer), m_timeout(timeout) {}

    /// With the whole time.
    void Start() {
        m_start = tasks::Clock::now();
        m_limit.emplace(m_scheduler, m_source, m_tracer, m_timeout);
    }

    void Stop() noexcept { m_limit.reset(); }

    /// With what is left since the last Start; false when that is nothing.
    bool Resume() {
        if (!m_timeout)
            return true;
        const std::uint64_t elapsed = ElapsedMs();
        if (elapsed < *m_timeout)
            m_limit.emplace(m_scheduler, m_source, m_tracer, *m_timeout - elapsed);
        return elapsed < *m_timeout;
    }

    std::uint64_t ElapsedMs() const noexcept { return tasks::ElapsedMs(m_start); }

private:
    tasks::Scheduler& m_scheduler;
    const vek::CancellationSource& m_source;
    const vek::TracerRef m_tracer;
    const tasks::TimeoutMs m_timeout;
    tasks::Clock::time_point m_start;
    std::optional<tasks::ScopedTimeout> m_limit;
};

}  // namespace wirehub::http::engine
